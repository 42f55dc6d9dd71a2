#pragma once
// The START page's window: the order in which the station is switched on,
// with the collector notice drawn under the first line. Enter and the close
// box ask whether to exit; Escape does nothing.
#include <QRect>
#include <vector>

#include "workflow/guarded_page.h"
#include "workflow/welcome_page.h"

class QLabel;

class CWelcomeDlg : public GuardedPage {
public:
    static constexpr int kTemplateId = 210;
    enum ControlId : int {
        kIdIntro = 1762,
        kIdSequence = 1770,
        kIdStep1 = 1763,
        kIdStep2 = 1764,
        kIdStep3 = 1765,
        kIdStep4 = 1766,
    };

    CWelcomeDlg(PageContext& context, QWidget* parent = nullptr);

    WelcomePage& Page() { return m_page; }
    QLabel* Label(int id) const;
    // Where the notice's pieces are drawn (page pixels), left to right.
    std::vector<QRect> NoticeRects() const;

    void OnClose() override;
    void OnShowWindow(bool show, int status) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void Leave(int button) override {
        if (m_page.Navigate(button)) hide();
    }

private:
    void BuildTemplate();

    PageContext& m_context;
    WelcomePage m_page;
    CNavButtons* m_bar = nullptr;
};
