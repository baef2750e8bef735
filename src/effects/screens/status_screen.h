#pragma once

#include <string>
#include <vector>

namespace me {

class CpuImage;
class ImagePair;

// The screen of a render whose status holds lines for the user: the lines centred on a band
// across the middle, with the input frame (when there is one, as a CPU image) above and below.
void drawStatusScreen(ImagePair& pair, const std::vector<std::string>& lines,
                      const CpuImage* input);

} // namespace me
