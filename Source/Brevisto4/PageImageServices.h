// The image library in the program: the page images of scores, the page
// headers of the recognition list and the library's diagnostics in the log.
#pragma once

namespace bv {

void InstallPageImageServices();

} // namespace bv
