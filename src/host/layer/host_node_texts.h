#pragma once

// The texts the host's node graph is read with: node kind texts and property keys. They name
// things in the host, so they are read in the stored language-0 form, never translated.

#include <array>
#include <string>

namespace me::node_text {

struct Texts {
    // In match order: the first gives kind 5, then 6, 3, 2, 7, 8 (9 below a kind-3 node), 4.
    std::array<std::string, 7> kinds;
    std::string layerIndexKey;                        // matched with oneMoreFrame set
    std::string trackItemIndexKey;                    // matched with it clear
    std::string startKey, endKey;                     // of the second node
    std::string mediaStartKey, mediaEndKey;           // of the third node
    std::string inPointKey, outPointKey, positionKey; // the kind-0 range
    std::string effectTimeKey;
    std::string timeRemapKey; // the layer test's
    std::string widthKey, heightKey;
    std::string separator;
    std::array<std::string, 3> queryKinds;
};

const Texts& texts();

} // namespace me::node_text
