// Asks what to do when a score's page images are no longer where they were:
// search for them, associate them by hand, or open the score alone.
#pragma once

#include "Dialog.h"

namespace bv {

class CImageAssociateNotFoundDlg : public CDialog
{
    DECLARE_DYNAMIC(CImageAssociateNotFoundDlg)

public:
    enum Choice { kSearch = 0, kAssociate = 1, kIgnore = 2 };

    explicit CImageAssociateNotFoundDlg(CWnd* pParent = nullptr);
    ~CImageAssociateNotFoundDlg() override;

    void OnOK() override;
    int GetChoice() const { return m_nChoice; }

private:
    int m_nChoice = kIgnore;
};

// Registers the dialog with the score document's check of its page images.
void InstallImageAssociateNotFoundDialog();

} // namespace bv
