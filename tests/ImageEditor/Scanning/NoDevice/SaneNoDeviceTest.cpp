// The SANE back end with no back end configured (libsane keeps its first
// configuration folder for the whole process, hence a binary of its own).
#include "ImageEditor/Scanning/ScannerDeviceManagerPimplSane.h"
#include "ImageEditor/Scanning/ScanningTestSupport.h"

#include "Dialog.h"
#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageHolders.h"
#include "Progress.h"
#include "ProgressDlg.h"
#include "WinApi/TextEncoding.h"

#include <QImage>

namespace bv {
namespace {

using bvtest::SignalLog;

class SaneNoDeviceTest : public bvtest::ScanningFixture
{
protected:
    SaneNoDeviceTest() : ScanningFixture(BV_SANE_EMPTY_DIR) {}
};

TEST_F(SaneNoDeviceTest, StartsAndReportsNoDevice)
{
    CScannerDeviceManager manager(std::make_unique<CScannerDeviceManagerPimplSane>());
    manager.SetRefreshDelay(0);
    SignalLog log(manager.GetSignals());
    EXPECT_TRUE(manager.IsAvailable());
    manager.RefreshDeviceList();
    FinishRefresh(manager);
    EXPECT_TRUE(manager.GetDeviceList().empty());
    EXPECT_TRUE(manager.IsDeviceListStale());
    EXPECT_FALSE(manager.SelectDevice("test:0"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"unready", "status Device not found"}));
    EXPECT_FALSE(manager.IsTransferReady());
    manager.ApplySettings();
    const bool bInline = CProgressInterface::s_bRunInline;
    CProgressInterface::s_bRunInline = true;
    EXPECT_EQ(manager.AcquireImage().GetWidth(), 0);
    CProgressInterface::s_bRunInline = bInline;
}

} // namespace
} // namespace bv
