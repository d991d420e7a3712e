// The System Report of a score view's after-recognition step: the dialog
// over the document's recognition statistics; its "Open Image Editor"
// opens the score's page images in the page-image editor.
#pragma once

#include "AfxString.h"
#include "AfxTypes.h"

#include <vector>

namespace bv {

class CBrevisto4Doc;
class CScore;
class IPropertiesOwner;

// Runs the dialog for the document and answers its result; with result 3
// the page images were handed to the editor. The do-not-show choice
// switches the report option off. Null options take the application's.
int RunRecognitionReport(CBrevisto4Doc* pDoc, IPropertiesOwner* pOptions = nullptr);
// The page-image files of every part, part by part in page order; a name
// equal to the one just before it is left out (several pages of one file).
std::vector<CString> ListPageImageFiles(const CScore& score);
// Opens each file, visible, through the page-image template; the number of
// documents opened (0 without the template).
int OpenPageImagesInEditor(const std::vector<CString>& files);

} // namespace bv
