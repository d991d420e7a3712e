// Program entry; everything else lives in the application library.
#include "Brevisto4App.h"
#include "ImageEditor/Scanning/ScanSelectSourceDlg.h"

int main(int argc, char** argv)
{
    bv::RegisterScanningServices();
    return bv::BrevistoMain(argc, argv);
}
