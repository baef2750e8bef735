// The rows of the effect catalogue.

#include "effects/effect_catalogue.h"
#include "messages/effects.h"

#include <array>
#include <vector>

namespace me {

namespace {

// Source form of one catalogue entry, turned into an EffectDescriptor by effectCatalogue. The rows
// are filled by position, so the order of these fields is part of the table's format: in the row
// of TSG0 the numbers 10, 0, 1, 0, 1 mean category 10, flagC 0, flagA 1, flagB 0 and mode 1.
// Swapping two of the numeric fields would still compile and quietly change the meaning of the
// rows.
struct Row {
    // Four characters and the terminating zero. A longer literal does not compile, but a shorter
    // one does and leaves zero bytes in the packed id. Ids have to be unique: the assertion after
    // the table checks only the number of rows, and EffectCatalogue::find would return the first
    // of two equal ids and hide the second.
    char id[5];
    // Serves twice, as the descriptor's reportText and as its displayName, so the two are equal
    // for each effect in this table.
    StoredMessage name;
    // Becomes linkText. The descriptor's extraText has no column here, because all rows get the
    // same kEffectSpareText.
    StoredMessage link;
    // A code for categoryText, not an index. Only the resolved text reaches the descriptor; the
    // number itself is not kept, so code holding a descriptor cannot compare categories by code.
    std::uint32_t category;
    // Stated per row because it does not follow from the category: XW3A and KKQ1 both have
    // category 12289, yet hold 0 and 1.
    std::uint32_t flagC;
    // Independent of the other columns: X603 and OEBE agree in category, flagC, flagB and mode,
    // and differ here with 1 and 0.
    std::uint8_t flagA;
    // Set for C7BC and SB8Q only; the other rows hold 0.
    std::uint8_t flagB;
    // Bits as described at EffectDescriptor::mode, where bits 0 and 2 act when clear, so 0 does
    // not mean that nothing applies. Mode 0 gives the timing group and output flag 4; mode 1 gives
    // the output flag alone; mode 2, as for K7RB, adds the CPU notice to what mode 0 gives; mode 3
    // gives the notice and the output flag without the timing group. No row goes above 3, so bit 2
    // is clear throughout the table.
    std::uint32_t mode;
};

// clang-format off
const Row kRows[] = {
    {"JJJQ", msg::kEffectJJJQName, msg::kEffectJJJQLink, 2, 0, 1, 0, 0},
    {"TY5G", msg::kEffectTY5GName, msg::kEffectTY5GLink, 2, 0, 1, 0, 0},
    {"ANN0", msg::kEffectANN0Name, msg::kEffectANN0Link, 2, 0, 1, 0, 0},
    {"NXCE", msg::kEffectNXCEName, msg::kEffectNXCELink, 2, 0, 1, 0, 0},
    {"VM7P", msg::kEffectVM7PName, msg::kEffectVM7PLink, 2, 0, 1, 0, 0},
    {"S8GQ", msg::kEffectS8GQName, msg::kEffectS8GQLink, 2, 0, 1, 0, 0},
    {"G868", msg::kEffectG868Name, msg::kEffectG868Link, 2, 0, 1, 0, 0},
    {"UGK0", msg::kEffectUGK0Name, msg::kEffectUGK0Link, 2, 0, 1, 0, 0},
    {"QUPX", msg::kEffectQUPXName, msg::kEffectQUPXLink, 3, 0, 1, 0, 0},
    {"ENE5", msg::kEffectENE5Name, msg::kEffectENE5Link, 3, 0, 1, 0, 0},
    {"W2YP", msg::kEffectW2YPName, msg::kEffectW2YPLink, 3, 0, 1, 0, 0},
    {"LL1D", msg::kEffectLL1DName, msg::kEffectLL1DLink, 3, 0, 1, 0, 0},
    {"DQRG", msg::kEffectDQRGName, msg::kEffectDQRGLink, 3, 0, 1, 0, 0},
    {"R7NB", msg::kEffectR7NBName, msg::kEffectR7NBLink, 3, 0, 1, 0, 0},
    {"TO8C", msg::kEffectTO8CName, msg::kEffectTO8CLink, 3, 0, 1, 0, 0},
    {"IRVZ", msg::kEffectIRVZName, msg::kEffectIRVZLink, 3, 0, 1, 0, 0},
    {"Y3KQ", msg::kEffectY3KQName, msg::kEffectY3KQLink, 3, 0, 1, 0, 0},
    {"RGTL", msg::kEffectRGTLName, msg::kEffectRGTLLink, 3, 0, 1, 0, 0},
    {"IHVL", msg::kEffectIHVLName, msg::kEffectIHVLLink, 3, 0, 1, 0, 0},
    {"YOZR", msg::kEffectYOZRName, msg::kEffectYOZRLink, 3, 0, 1, 0, 0},
    {"MKIJ", msg::kEffectMKIJName, msg::kEffectMKIJLink, 3, 0, 1, 0, 0},
    {"QO07", msg::kEffectQO07Name, msg::kEffectQO07Link, 3, 0, 1, 0, 0},
    {"C28C", msg::kEffectC28CName, msg::kEffectC28CLink, 3, 0, 1, 0, 0},
    {"J7NC", msg::kEffectJ7NCName, msg::kEffectJ7NCLink, 3, 0, 1, 0, 0},
    {"TM8F", msg::kEffectTM8FName, msg::kEffectTM8FLink, 4, 0, 1, 0, 0},
    {"G3TB", msg::kEffectG3TBName, msg::kEffectG3TBLink, 4, 0, 1, 0, 0},
    {"C6RF", msg::kEffectC6RFName, msg::kEffectC6RFLink, 4, 0, 1, 0, 0},
    {"HSFP", msg::kEffectHSFPName, msg::kEffectHSFPLink, 4, 0, 1, 0, 0},
    {"ZID1", msg::kEffectZID1Name, msg::kEffectZID1Link, 4, 0, 1, 0, 0},
    {"IGLB", msg::kEffectIGLBName, msg::kEffectIGLBLink, 4, 0, 1, 0, 0},
    {"B3X2", msg::kEffectB3X2Name, msg::kEffectB3X2Link, 4, 0, 1, 0, 0},
    {"X7FV", msg::kEffectX7FVName, msg::kEffectX7FVLink, 4, 0, 1, 0, 0},
    {"K1TD", msg::kEffectK1TDName, msg::kEffectK1TDLink, 5, 0, 1, 0, 0},
    {"GWKB", msg::kEffectGWKBName, msg::kEffectGWKBLink, 5, 0, 1, 0, 0},
    {"OV9N", msg::kEffectOV9NName, msg::kEffectOV9NLink, 5, 0, 1, 0, 0},
    {"E5GZ", msg::kEffectE5GZName, msg::kEffectE5GZLink, 5, 0, 1, 0, 0},
    {"UZMW", msg::kEffectUZMWName, msg::kEffectUZMWLink, 5, 0, 1, 0, 0},
    {"Y7ZZ", msg::kEffectY7ZZName, msg::kEffectY7ZZLink, 5, 0, 1, 0, 0},
    {"U0BA", msg::kEffectU0BAName, msg::kEffectU0BALink, 5, 0, 1, 0, 0},
    {"UKCM", msg::kEffectUKCMName, msg::kEffectUKCMLink, 5, 0, 1, 0, 0},
    {"N9AJ", msg::kEffectN9AJName, msg::kEffectN9AJLink, 5, 0, 1, 0, 0},
    {"UWEF", msg::kEffectUWEFName, msg::kEffectUWEFLink, 5, 0, 1, 0, 0},
    {"OLAL", msg::kEffectOLALName, msg::kEffectOLALLink, 6, 0, 1, 0, 0},
    {"VE8C", msg::kEffectVE8CName, msg::kEffectVE8CLink, 6, 0, 1, 0, 0},
    {"OQVY", msg::kEffectOQVYName, msg::kEffectOQVYLink, 6, 0, 1, 0, 0},
    {"HDAX", msg::kEffectHDAXName, msg::kEffectHDAXLink, 6, 0, 1, 0, 0},
    {"E4M2", msg::kEffectE4M2Name, msg::kEffectE4M2Link, 6, 0, 1, 0, 0},
    {"VFLC", msg::kEffectVFLCName, msg::kEffectVFLCLink, 6, 0, 1, 0, 0},
    {"VZVG", msg::kEffectVZVGName, msg::kEffectVZVGLink, 6, 0, 1, 0, 0},
    {"VP3N", msg::kEffectVP3NName, msg::kEffectVP3NLink, 6, 0, 1, 0, 0},
    {"EH0M", msg::kEffectEH0MName, msg::kEffectEH0MLink, 6, 0, 1, 0, 0},
    {"KM57", msg::kEffectKM57Name, msg::kEffectKM57Link, 6, 0, 1, 0, 0},
    {"WMJA", msg::kEffectWMJAName, msg::kEffectWMJALink, 8, 0, 1, 0, 0},
    {"CKEJ", msg::kEffectCKEJName, msg::kEffectCKEJLink, 8, 0, 1, 0, 0},
    {"TLFG", msg::kEffectTLFGName, msg::kEffectTLFGLink, 8, 0, 1, 0, 0},
    {"VIQU", msg::kEffectVIQUName, msg::kEffectVIQULink, 8, 0, 1, 0, 0},
    {"SQM5", msg::kEffectSQM5Name, msg::kEffectSQM5Link, 8, 0, 1, 0, 0},
    {"R5SD", msg::kEffectR5SDName, msg::kEffectR5SDLink, 8, 0, 1, 0, 0},
    {"JN60", msg::kEffectJN60Name, msg::kEffectJN60Link, 8, 0, 1, 0, 0},
    {"K8WS", msg::kEffectK8WSName, msg::kEffectK8WSLink, 8, 0, 1, 0, 0},
    {"OA3N", msg::kEffectOA3NName, msg::kEffectOA3NLink, 9, 0, 1, 0, 0},
    {"M4CI", msg::kEffectM4CIName, msg::kEffectM4CILink, 9, 0, 1, 0, 0},
    {"TSG0", msg::kEffectTSG0Name, msg::kEffectTSG0Link, 10, 0, 1, 0, 1},
    {"IYJ1", msg::kEffectIYJ1Name, msg::kEffectIYJ1Link, 10, 0, 1, 0, 0},
    {"O7C5", msg::kEffectO7C5Name, msg::kEffectO7C5Link, 10, 0, 1, 0, 0},
    {"PDWH", msg::kEffectPDWHName, msg::kEffectPDWHLink, 10, 0, 1, 0, 0},
    {"GBGU", msg::kEffectGBGUName, msg::kEffectGBGULink, 10, 0, 1, 0, 0},
    {"ZIMZ", msg::kEffectZIMZName, msg::kEffectZIMZLink, 10, 0, 1, 0, 0},
    {"O516", msg::kEffectO516Name, msg::kEffectO516Link, 10, 0, 1, 0, 0},
    {"VY0Z", msg::kEffectVY0ZName, msg::kEffectVY0ZLink, 10, 0, 1, 0, 0},
    {"QGXM", msg::kEffectQGXMName, msg::kEffectQGXMLink, 10, 0, 1, 0, 0},
    {"OKQX", msg::kEffectOKQXName, msg::kEffectOKQXLink, 10, 0, 1, 0, 0},
    {"X603", msg::kEffectX603Name, msg::kEffectX603Link, 4100, 1, 1, 0, 3},
    {"OEBE", msg::kEffectOEBEName, msg::kEffectOEBELink, 4100, 1, 0, 0, 3},
    {"CECU", msg::kEffectCECUName, msg::kEffectCECULink, 4100, 1, 1, 0, 1},
    {"W4O6", msg::kEffectW4O6Name, msg::kEffectW4O6Link, 4100, 1, 0, 0, 1},
    {"ED0L", msg::kEffectED0LName, msg::kEffectED0LLink, 4100, 1, 1, 0, 1},
    {"ZKPP", msg::kEffectZKPPName, msg::kEffectZKPPLink, 4100, 1, 0, 0, 1},
    {"HNVH", msg::kEffectHNVHName, msg::kEffectHNVHLink, 4102, 1, 1, 0, 3},
    {"Y96O", msg::kEffectY96OName, msg::kEffectY96OLink, 4102, 1, 0, 0, 1},
    {"IAP4", msg::kEffectIAP4Name, msg::kEffectIAP4Link, 4102, 1, 1, 0, 1},
    {"MOWI", msg::kEffectMOWIName, msg::kEffectMOWILink, 4102, 1, 0, 0, 1},
    {"DYEK", msg::kEffectDYEKName, msg::kEffectDYEKLink, 4102, 1, 1, 0, 1},
    {"K9SK", msg::kEffectK9SKName, msg::kEffectK9SKLink, 4102, 1, 0, 0, 1},
    {"R6CJ", msg::kEffectR6CJName, msg::kEffectR6CJLink, 4102, 1, 1, 0, 1},
    {"N3Z4", msg::kEffectN3Z4Name, msg::kEffectN3Z4Link, 4102, 1, 0, 0, 1},
    {"T54Q", msg::kEffectT54QName, msg::kEffectT54QLink, 4102, 1, 1, 0, 1},
    {"G219", msg::kEffectG219Name, msg::kEffectG219Link, 4102, 1, 0, 0, 1},
    {"B7JU", msg::kEffectB7JUName, msg::kEffectB7JULink, 4102, 1, 1, 0, 1},
    {"ZNFV", msg::kEffectZNFVName, msg::kEffectZNFVLink, 4103, 1, 0, 0, 1},
    {"R5LG", msg::kEffectR5LGName, msg::kEffectR5LGLink, 4103, 1, 1, 0, 1},
    {"ELL6", msg::kEffectELL6Name, msg::kEffectELL6Link, 4103, 1, 0, 0, 1},
    {"WJQ8", msg::kEffectWJQ8Name, msg::kEffectWJQ8Link, 4103, 1, 1, 0, 1},
    {"GIFJ", msg::kEffectGIFJName, msg::kEffectGIFJLink, 4103, 1, 0, 0, 1},
    {"G6JU", msg::kEffectG6JUName, msg::kEffectG6JULink, 4103, 1, 1, 0, 1},
    {"MNCV", msg::kEffectMNCVName, msg::kEffectMNCVLink, 4103, 1, 0, 0, 1},
    {"WXSQ", msg::kEffectWXSQName, msg::kEffectWXSQLink, 4105, 1, 1, 0, 1},
    {"HDH1", msg::kEffectHDH1Name, msg::kEffectHDH1Link, 4105, 1, 0, 0, 1},
    {"RB3I", msg::kEffectRB3IName, msg::kEffectRB3ILink, 4106, 1, 1, 0, 1},
    {"CADR", msg::kEffectCADRName, msg::kEffectCADRLink, 4106, 1, 0, 0, 1},
    {"LPOU", msg::kEffectLPOUName, msg::kEffectLPOULink, 4108, 1, 1, 0, 1},
    {"RSYF", msg::kEffectRSYFName, msg::kEffectRSYFLink, 4108, 1, 0, 0, 1},
    {"Y1RX", msg::kEffectY1RXName, msg::kEffectY1RXLink, 4108, 1, 1, 0, 1},
    {"NBRL", msg::kEffectNBRLName, msg::kEffectNBRLLink, 4108, 1, 0, 0, 1},
    {"FIDB", msg::kEffectFIDBName, msg::kEffectFIDBLink, 4108, 1, 1, 0, 1},
    {"VTKC", msg::kEffectVTKCName, msg::kEffectVTKCLink, 4108, 1, 0, 0, 1},
    {"KARV", msg::kEffectKARVName, msg::kEffectKARVLink, 4109, 1, 1, 0, 1},
    {"EXAP", msg::kEffectEXAPName, msg::kEffectEXAPLink, 4110, 1, 0, 0, 1},
    {"XEKI", msg::kEffectXEKIName, msg::kEffectXEKILink, 4110, 1, 1, 0, 1},
    {"K118", msg::kEffectK118Name, msg::kEffectK118Link, 4112, 1, 0, 0, 1},
    {"N4ML", msg::kEffectN4MLName, msg::kEffectN4MLLink, 4112, 1, 1, 0, 1},
    {"L0DP", msg::kEffectL0DPName, msg::kEffectL0DPLink, 4113, 1, 0, 0, 1},
    {"K02W", msg::kEffectK02WName, msg::kEffectK02WLink, 4113, 1, 1, 0, 1},
    {"AL2F", msg::kEffectAL2FName, msg::kEffectAL2FLink, 4113, 1, 0, 0, 1},
    {"IS68", msg::kEffectIS68Name, msg::kEffectIS68Link, 4113, 1, 1, 0, 1},
    {"UG0S", msg::kEffectUG0SName, msg::kEffectUG0SLink, 4113, 1, 0, 0, 1},
    {"DE60", msg::kEffectDE60Name, msg::kEffectDE60Link, 4113, 1, 1, 0, 1},
    {"WRKF", msg::kEffectWRKFName, msg::kEffectWRKFLink, 4113, 1, 0, 0, 1},
    {"M0AY", msg::kEffectM0AYName, msg::kEffectM0AYLink, 4113, 1, 1, 0, 1},
    {"H1C9", msg::kEffectH1C9Name, msg::kEffectH1C9Link, 4113, 1, 0, 0, 1},
    {"DC8U", msg::kEffectDC8UName, msg::kEffectDC8ULink, 4114, 1, 1, 0, 1},
    {"TUP2", msg::kEffectTUP2Name, msg::kEffectTUP2Link, 4114, 1, 0, 0, 1},
    {"I3WY", msg::kEffectI3WYName, msg::kEffectI3WYLink, 4114, 1, 0, 0, 1},
    {"FOL2", msg::kEffectFOL2Name, msg::kEffectFOL2Link, 4115, 1, 0, 0, 1},
    {"XDVQ", msg::kEffectXDVQName, msg::kEffectXDVQLink, 4115, 1, 0, 0, 1},
    {"G5WI", msg::kEffectG5WIName, msg::kEffectG5WILink, 4115, 1, 0, 0, 1},
    {"HQMO", msg::kEffectHQMOName, msg::kEffectHQMOLink, 4117, 1, 0, 0, 3},
    {"WZOC", msg::kEffectWZOCName, msg::kEffectWZOCLink, 4117, 1, 0, 0, 3},
    {"K7RB", msg::kEffectK7RBName, msg::kEffectK7RBLink, 4117, 1, 1, 0, 2},
    {"Q4G0", msg::kEffectQ4G0Name, msg::kEffectQ4G0Link, 4117, 1, 1, 0, 2},
    {"FIQK", msg::kEffectFIQKName, msg::kEffectFIQKLink, 4117, 1, 1, 0, 2},
    {"UP6L", msg::kEffectUP6LName, msg::kEffectUP6LLink, 4117, 1, 1, 0, 2},
    {"GQ9T", msg::kEffectGQ9TName, msg::kEffectGQ9TLink, 4117, 1, 1, 0, 2},
    {"D36T", msg::kEffectD36TName, msg::kEffectD36TLink, 4117, 1, 1, 0, 2},
    {"QQ1M", msg::kEffectQQ1MName, msg::kEffectQQ1MLink, 4117, 1, 1, 0, 2},
    {"MJBZ", msg::kEffectMJBZName, msg::kEffectMJBZLink, 4118, 1, 1, 0, 2},
    {"HIU8", msg::kEffectHIU8Name, msg::kEffectHIU8Link, 4118, 1, 0, 0, 1},
    {"HM02", msg::kEffectHM02Name, msg::kEffectHM02Link, 4118, 1, 0, 0, 1},
    {"U00U", msg::kEffectU00UName, msg::kEffectU00ULink, 4118, 1, 0, 0, 1},
    {"J35O", msg::kEffectJ35OName, msg::kEffectJ35OLink, 4118, 1, 0, 0, 1},
    {"P8I7", msg::kEffectP8I7Name, msg::kEffectP8I7Link, 4118, 1, 0, 0, 1},
    {"XEXX", msg::kEffectXEXXName, msg::kEffectXEXXLink, 4118, 1, 0, 0, 1},
    {"XULL", msg::kEffectXULLName, msg::kEffectXULLLink, 4118, 1, 0, 0, 1},
    {"AR6M", msg::kEffectAR6MName, msg::kEffectAR6MLink, 8193, 0, 1, 0, 0},
    {"IVEW", msg::kEffectIVEWName, msg::kEffectIVEWLink, 8193, 0, 1, 0, 0},
    {"ZKU4", msg::kEffectZKU4Name, msg::kEffectZKU4Link, 8193, 0, 1, 0, 0},
    {"TD1C", msg::kEffectTD1CName, msg::kEffectTD1CLink, 8193, 0, 1, 0, 0},
    {"XW3A", msg::kEffectXW3AName, msg::kEffectXW3ALink, 12289, 0, 1, 0, 0},
    {"KKQ1", msg::kEffectKKQ1Name, msg::kEffectKKQ1Link, 12289, 1, 1, 0, 1},
    {"MS5H", msg::kEffectMS5HName, msg::kEffectMS5HLink, 48879, 1, 0, 0, 0},
    {"GW0Q", msg::kEffectGW0QName, msg::kEffectGW0QLink, 48879, 1, 0, 0, 0},
    {"LU26", msg::kEffectLU26Name, msg::kEffectLU26Link, 48879, 0, 0, 0, 1},
    {"C7BC", msg::kEffectC7BCName, msg::kEffectC7BCLink, 48879, 0, 0, 1, 0},
    {"SB8Q", msg::kEffectSB8QName, msg::kEffectSB8QLink, 48879, 0, 0, 1, 0},
    {"LWAM", msg::kEffectLWAMName, msg::kEffectLWAMLink, 48879, 0, 0, 0, 0},
    {"A9CG", msg::kEffectA9CGName, msg::kEffectA9CGLink, 57005, 1, 0, 0, 0},
    {"ZCQV", msg::kEffectZCQVName, msg::kEffectZCQVLink, 57005, 1, 0, 0, 0},
    {"RQVV", msg::kEffectRQVVName, msg::kEffectRQVVLink, 57005, 1, 0, 0, 0},
    {"C8FO", msg::kEffectC8FOName, msg::kEffectC8FOLink, 57005, 1, 0, 0, 0},
    {"NBJ0", msg::kEffectNBJ0Name, msg::kEffectNBJ0Link, 57005, 1, 0, 0, 0},
    {"GQ53", msg::kEffectGQ53Name, msg::kEffectGQ53Link, 57005, 1, 0, 0, 0},
    {"BRH6", msg::kEffectBRH6Name, msg::kEffectBRH6Link, 57005, 1, 0, 0, 0},
    {"UFL6", msg::kEffectUFL6Name, msg::kEffectUFL6Link, 57005, 1, 0, 0, 0},
    {"MBXV", msg::kEffectMBXVName, msg::kEffectMBXVLink, 57005, 1, 0, 0, 1},
    {"QX31", msg::kEffectQX31Name, msg::kEffectQX31Link, 57005, 1, 0, 0, 1},
    {"IU92", msg::kEffectIU92Name, msg::kEffectIU92Link, 57005, 0, 0, 0, 1},
    {"JT5V", msg::kEffectJT5VName, msg::kEffectJT5VLink, 57005, 0, 0, 0, 1},
    {"YKAL", msg::kEffectYKALName, msg::kEffectYKALLink, 57005, 0, 0, 0, 1},
    {"MLD9", msg::kEffectMLD9Name, msg::kEffectMLD9Link, 57005, 0, 0, 0, 1},
    {"MKCJ", msg::kEffectMKCJName, msg::kEffectMKCJLink, 57005, 0, 0, 0, 1},
    {"Z42Y", msg::kEffectZ42YName, msg::kEffectZ42YLink, 57005, 0, 0, 0, 1},
    {"B3RB", msg::kEffectB3RBName, msg::kEffectB3RBLink, 57005, 0, 0, 0, 1},
    {"FW1N", msg::kEffectFW1NName, msg::kEffectFW1NLink, 57005, 0, 0, 0, 3},
};
// clang-format on

static_assert(std::size(kRows) == kCatalogueSize);

// Packs the four characters with the first in the lowest byte, whatever the byte order of the
// machine. "K7RB" has the bytes 4B, 37, 52, 42 and becomes 0x4252374B, which is kModuleEffectId.
// The parameter is a reference to an array of exactly five characters, so a plain pointer or a
// literal of another length is refused at compile time. As the last character weighs most, sorting
// by id does not sort by text: TY5G (0x47355954) comes before JJJQ (0x514A4A4A).
constexpr std::uint32_t idOf(const char (&text)[5]) {
    // The cast to 8 bits comes first so that a negative char cannot spread its sign over the
    // higher bytes. The cast to 32 bits unsigned follows before the shift, since a shift by 24
    // would otherwise be done in signed int. The terminating zero, text[4], takes no part.
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

} // namespace

// Maps a category code to its message and has an answer for every number. The EffectDescriptor
// constructor calls it once per row and keeps only the resulting string, so a change here affects
// descriptors when the catalogue is built and not later. A new category needs its message and a
// case here; if the case is forgotten the build still succeeds and the effect lands under the
// default text.
LocalizedText categoryText(std::uint32_t code) {
    switch (code) {
    case 1:
        return LocalizedText(msg::kCategory1);
    // The first eight rows of the table, JJJQ to UGK0, carry this code.
    case 2:
        return LocalizedText(msg::kCategory2);
    case 3:
        return LocalizedText(msg::kCategory3);
    case 4:
        return LocalizedText(msg::kCategory4);
    case 5:
        return LocalizedText(msg::kCategory5);
    case 6:
        return LocalizedText(msg::kCategory6);
    case 7:
        return LocalizedText(msg::kCategory7);
    case 8:
        return LocalizedText(msg::kCategory8);
    case 9:
        return LocalizedText(msg::kCategory9);
    case 10:
        return LocalizedText(msg::kCategory10);
    // From here to 4120 the codes are 4096 plus 1 to 24. The whole number is compared and nothing
    // is masked off, so 4100 and 4 are separate categories with separate messages, although 4100
    // is 4096 + 4.
    case 4097:
        return LocalizedText(msg::kCategory4097);
    case 4098:
        return LocalizedText(msg::kCategory4098);
    case 4099:
        return LocalizedText(msg::kCategory4099);
    // Used by six rows, X603 to ZKPP, whose flagA alternates between 1 and 0.
    case 4100:
        return LocalizedText(msg::kCategory4100);
    case 4101:
        return LocalizedText(msg::kCategory4101);
    case 4102:
        return LocalizedText(msg::kCategory4102);
    case 4103:
        return LocalizedText(msg::kCategory4103);
    case 4104:
        return LocalizedText(msg::kCategory4104);
    case 4105:
        return LocalizedText(msg::kCategory4105);
    case 4106:
        return LocalizedText(msg::kCategory4106);
    case 4107:
        return LocalizedText(msg::kCategory4107);
    case 4108:
        return LocalizedText(msg::kCategory4108);
    case 4109:
        return LocalizedText(msg::kCategory4109);
    case 4110:
        return LocalizedText(msg::kCategory4110);
    case 4111:
        return LocalizedText(msg::kCategory4111);
    case 4112:
        return LocalizedText(msg::kCategory4112);
    case 4113:
        return LocalizedText(msg::kCategory4113);
    case 4114:
        return LocalizedText(msg::kCategory4114);
    case 4115:
        return LocalizedText(msg::kCategory4115);
    case 4116:
        return LocalizedText(msg::kCategory4116);
    // All nine rows with this code, K7RB among them, have bit 1 of mode set: HQMO and WZOC hold 3
    // and the others 2. That is a property of the rows; nothing here derives it from the category,
    // so a new row has to state its own mode.
    case 4117:
        return LocalizedText(msg::kCategory4117);
    case 4118:
        return LocalizedText(msg::kCategory4116);
    case 4119:
        return LocalizedText(msg::kCategory4119);
    case 4120:
        return LocalizedText(msg::kCategory4120);
    // Used by four rows, AR6M to TD1C, which are alike in all their numbers.
    case 8193:
        return LocalizedText(msg::kCategory8193);
    case 12289:
        return LocalizedText(msg::kCategory12289);
    // The rows under this code and under 57005 all have flagA 0, though their flagC and mode
    // differ from row to row.
    case 48879:
        return LocalizedText(msg::kCategory48879);
    case 57005:
        return LocalizedText(msg::kCategory57005);
    // Catches codes without a case, for example 0, 11 or 4121. The descriptor is still built and
    // can be found by its id; a mistyped category in a row therefore shows only in the category
    // text and raises no error.
    default:
        return LocalizedText(msg::kCategoryOther);
    }
}

// Returns the first element of an array that keeps the order of kRows, so element 0 is JJJQ. The
// array is built by the first call and is constant afterwards, which lets EffectCatalogue keep
// pointers to its elements. The caller does not own the memory and must not free it.
const EffectDescriptor* effectCatalogue(std::size_t* count) {
    // A function-local static: when several threads arrive together, one builds the records and
    // the others wait for it. If building throws, for instance for lack of memory, the static
    // stays uninitialised and the next call tries again. The texts are resolved in here, so the
    // first call fixes their language for the rest of the run.
    static const std::vector<EffectDescriptor> catalogue = [] {
        std::vector<EffectDescriptor> records;
        // Takes the whole storage at once, so that adding records never moves those already built,
        // each of which holds several strings. The assertion after the table keeps this size equal
        // to the number of rows.
        records.reserve(kCatalogueSize);
        // The arguments go by position into the EffectDescriptor constructor. The numeric ones
        // convert into each other without an error, so their order has to be checked by eye
        // against the constructor: category, flagC, flagA, flagB, mode.
        for (const Row& row : kRows)
            records.emplace_back(idOf(row.id), row.name, row.name, msg::kEffectSpareText, row.link,
                                 row.category, row.flagC, row.flagA, row.flagB, row.mode);
        return records;
    }();
    // The count is optional, so a caller may pass null. One that walks the array needs it, because
    // the array has no end marker; the valid indices run from 0 to count - 1, here 0 to 172.
    if (count)
        *count = catalogue.size();
    return catalogue.data();
}

} // namespace me
