#pragma once
// A full-screen workflow page whose navigation-bar page buttons all go
// through one handler, Leave, which looks the button up in the navigation
// table (a button without a row there does nothing).
#include "shell/fs_dialog.h"
#include "shell/nav_buttons.h"

class LeavingPage : public FSDialog {
public:
    using FSDialog::FSDialog;

    void OnNavUser() override { Leave(CNavButtons::kUser); }
    void OnNavMode() override { Leave(CNavButtons::kMode); }
    void OnNavLed() override { Leave(CNavButtons::kLed); }
    void OnNavAuto() override { Leave(CNavButtons::kAuto); }
    void OnNavScan() override { Leave(CNavButtons::kScan); }
    void OnNavGraph() override { Leave(CNavButtons::kGraph); }
    void OnNavStart() override { Leave(CNavButtons::kStart); }
    void OnNavRinse() override { Leave(CNavButtons::kRinse); }
    void OnNavDrop() override { Leave(CNavButtons::kDrop); }
    void OnNavRa() override { Leave(CNavButtons::kRa); }
    void OnNavPreRun() override { Leave(CNavButtons::kPreRun); }
    void OnNavPostRun() override { Leave(CNavButtons::kPostRun); }
    void OnNavZero() override { Leave(CNavButtons::kZero); }
    void OnNavShutdown() override { Leave(CNavButtons::kShutdown); }

protected:
    // The bar's button (CNavButtons id).
    virtual void Leave(int button) = 0;
};
