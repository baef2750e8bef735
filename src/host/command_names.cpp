/*
 * Builds the table that turns host command codes into display texts. The first call of
 * commandNames() constructs one shared CommandNameTable, which resolves the stored messages into
 * strings and points a row at each string; later calls return the same table without reading the
 * messages again.
 */
#include "host/command_names.h"

#include "messages/host.h"
#include "runtime/text/localized_text.h"

#include <array>
#include <string>

namespace me {

namespace {

struct NamedCommand {
    std::int32_t code;
    StoredMessage name;
};

// Codes 2 and 18 have no row, so the position in this array is not the command code: code 3 sits
// at index 2.
constexpr NamedCommand kNames[] = {
    {0, msg::kCommandAbout},
    {1, msg::kCommandGlobalSetup},
    {3, msg::kCommandGlobalTeardown},
    {4, msg::kCommandParamSetup},
    {5, msg::kCommandSequenceSetup},
    {6, msg::kCommandSequenceResetup},
    {7, msg::kCommandSequenceFlatten},
    {8, msg::kCommandSequenceTeardown},
    {9, msg::kCommandDoDialog},
    {10, msg::kCommandFrameSetup},
    {11, msg::kCommandRender},
    {12, msg::kCommandFrameTeardown},
    {13, msg::kCommandParamChanged},
    {14, msg::kCommandUpdateParamUi},
    {15, msg::kCommandCustomUiEvent},
    {16, msg::kCommandAddMarkers},
    {17, msg::kCommandGetExternalDependencies},
    {19, msg::kCommandQueryDynamicFlags},
    {20, msg::kCommandAudioRender},
    {21, msg::kCommandAudioSetup},
    {22, msg::kCommandAudioTeardown},
    {23, msg::kCommandArbitraryCallback},
    {24, msg::kCommandSmartPreRender},
    {25, msg::kCommandSmartRender},
    {26, msg::kCommandReserved26},
    {27, msg::kCommandReserved27},
    {28, msg::kCommandReserved28},
    {29, msg::kCommandGetFlattenedSequenceData},
    {30, msg::kCommandReserved30},
    {31, msg::kCommandReserved31},
};

// The texts, read once, and the rows that point into them.
struct CommandNameTable {
    CommandNameTable() {
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            texts[i] = LocalizedText(kNames[i].name).text();
            rows[i] = {kNames[i].code, texts[i].c_str()};
        }
    }
    // The rows hold c_str() pointers into these strings, so the strings must not change or move
    // once the constructor has run.
    std::array<std::string, std::size(kNames)> texts;
    std::array<CodeTextRow, std::size(kNames)> rows;
    // Initialised before the constructor body fills the rows, so it depends on CodeTextTable
    // referring to the array instead of copying it.
    CodeTextTable table{rows};
};

} // namespace

const CodeTextTable& commandNames() {
    // Initialisation of a local static is thread-safe, and if the constructor throws, the next
    // call tries again.
    static const CommandNameTable names;
    return names.table;
}

} // namespace me
