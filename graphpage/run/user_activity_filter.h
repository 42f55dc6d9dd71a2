#pragma once
// Marks the user as present on every left-button press or key press in any
// window of the program: the detector's warm-up worker keeps streaming while
// somebody works at the station, whichever page is shown.
#include <QObject>
#include <functional>

class UserActivityFilter : public QObject {
public:
    // Installs itself on the application; onActivity runs on the GUI thread.
    // pageInput, when given, then sees every event first as the GRAPH page's
    // input filter (true: the event is consumed).
    explicit UserActivityFilter(std::function<void()> onActivity,
                                std::function<bool(QObject*, QEvent*)> pageInput = {});
    ~UserActivityFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onActivity;
    std::function<bool(QObject*, QEvent*)> m_pageInput;
};
