#pragma once
// Walks the visible controls of a window and names every text that does not
// fit its control and every control that lies (partly) outside the window;
// TextOverlapProblems names texts that lie over each other (the pages'
// status lamp, which paints its "LED" and "ON"/"OFF" itself, among them),
// SmallTextProblems texts drawn too small to read.
//
//   for (const std::string& problem : LayoutProblems(*page)) ADD_FAILURE() << problem;
//
// Texts are measured with QFontMetrics of the control's own font against the
// area the style leaves for them: a button's contents rect inside its bevel,
// a check box's or radio button's label rect beside its indicator, a label's
// contents rect (wrapped when the label wraps), an edit's text rect. A
// skinned check box (shell/check_box) reports the label rect and font it
// draws with (CCheckBox::LabelRect, LabelFont).
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <cmath>
#include <string>
#include <vector>

#include "shell/check_box.h"
#include "shell/control_id.h"
#include "shell/multi_line_button.h"
#include "shell/my_led.h"

namespace layout_check {

inline std::string Name(const QWidget& w, const QString& text) {
    std::string name = w.metaObject()->className();
    if (const int id = shell::ControlId(w)) name += " " + std::to_string(id);
    if (!w.objectName().isEmpty()) name += " '" + w.objectName().toStdString() + "'";
    if (!text.isEmpty()) name += " \"" + text.toStdString() + "\"";
    return name;
}

inline std::string Px(const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// A text of size `need` drawn into `room`: a problem text, or "" when it fits.
inline std::string Fit(const QWidget& w, const QString& text, QSize need, QRect room) {
    if (need.width() <= room.width() && need.height() <= room.height()) return {};
    return Name(w, text) + ": text " + Px(need) + " px in " + Px(room.size()) + " px (font " +
           w.font().family().toStdString() + " " + std::to_string(QFontInfo(w.font()).pixelSize()) + " px)";
}

// A text's advance width and the height of its ink: the line's leading may
// be clipped, the glyphs may not.
inline QSize TextNeed(const QFontMetrics& metrics, const QString& text, int flags = 0) {
    const QStringList lines = text.split('\n');
    int width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.size(flags, line).width());
    return {width, (static_cast<int>(lines.size()) - 1) * metrics.lineSpacing() +
                       metrics.tightBoundingRect(QString(text).remove('\n')).height()};
}

// A text wrapped at `width`: the widest line (a word longer than the line is
// broken, not wrapped, and so cut off) and the height of its lines' ink.
inline QSize WrappedNeed(const QFontMetrics& metrics, const QString& text, int width, int flags) {
    const QRect bounds = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | flags, text);
    const int lines = std::max(1, (bounds.height() + metrics.lineSpacing() / 2) / metrics.lineSpacing());
    QSize need(bounds.width(), (lines - 1) * metrics.lineSpacing() +
                                   metrics.tightBoundingRect(QString(text).remove('\n')).height());
    for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        need.setWidth(std::max(need.width(), metrics.horizontalAdvance(word)));
    return need;
}

inline std::string CheckLabel(const QLabel& label) {
    const QString text = label.text();
    if (text.isEmpty() || !label.pixmap().isNull()) return {};
    QRect room = label.contentsRect();
    const int margin = label.margin();
    room.adjust(margin, margin, -margin, -margin);
    const bool rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label.font());
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        if (label.wordWrap()) doc.setTextWidth(room.width());
        const QSize need(static_cast<int>(std::ceil(label.wordWrap() ? doc.idealWidth() : doc.size().width())),
                         static_cast<int>(std::ceil(doc.size().height())));
        return Fit(label, doc.toPlainText(), need, room);
    }
    QFontMetrics metrics(label.font());
    const QSize need = label.wordWrap() ? WrappedNeed(metrics, text, room.width(), int(label.alignment()))
                                        : TextNeed(metrics, text);
    return Fit(label, text, need, room);
}

inline QStyleOptionButton ButtonOption(const QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    if (auto* push = qobject_cast<const QPushButton*>(&button)) {
        if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
    }
    option.state |= button.isChecked() ? QStyle::State_On : QStyle::State_Off;
    return option;
}

inline std::string CheckButton(const QAbstractButton& button) {
    if (button.text().isEmpty()) return {};
    // A skinned check box draws its label itself.
    if (const CCheckBox* skinned = CCheckBox::Of(button)) {
        const QString text = QString::fromStdString(skinned->Label());
        if (text.isEmpty()) return {};
        QFontMetrics metrics(skinned->LabelFont());
        return Fit(button, text, TextNeed(metrics, text), skinned->LabelRect());
    }
    // A multi-line button wraps its text in its text rect.
    if (auto* multiLine = qobject_cast<const CMultiLineButton*>(&button)) {
        const QRect room = multiLine->TextRect();
        QFontMetrics metrics(button.font());
        return Fit(button, button.text(), WrappedNeed(metrics, button.text(), room.width(), CMultiLineButton::kTextFlags), room);
    }
    const QStyleOptionButton option = ButtonOption(button);
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(&button)) element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(&button)) element = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<const QPushButton*>(&button)) return {};  // tool buttons and custom painters
    const QRect room = button.style()->subElementRect(element, &option, &button);
    QFontMetrics metrics(button.font());
    QSize need = TextNeed(metrics, button.text(), Qt::TextShowMnemonic);
    if (!button.icon().isNull()) need.rwidth() += button.iconSize().width() + 4;
    return Fit(button, button.text(), need, room);
}

inline std::string CheckLineEdit(const QLineEdit& edit) {
    const QString text = edit.text().isEmpty() ? edit.placeholderText() : edit.displayText();
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    QRect room = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
    const QMargins margins = edit.textMargins();
    room = room.marginsRemoved(margins).adjusted(2, 1, -2, -1);  // the edit's own text margins
    QFontMetrics metrics(edit.font());
    // An empty edit must still show a line of its font.
    const QSize need = TextNeed(metrics, text.isEmpty() ? QStringLiteral("Xg") : text);
    return Fit(edit, text, QSize(text.isEmpty() ? 0 : need.width(), need.height()), room);
}

inline std::string CheckCombo(const QComboBox& combo) {
    if (combo.isEditable() || combo.currentText().isEmpty()) return {};
    QStyleOptionComboBox option;
    option.initFrom(&combo);
    option.editable = false;
    option.frame = combo.hasFrame();
    option.currentText = combo.currentText();
    const QRect room = combo.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo);
    QFontMetrics metrics(combo.font());
    return Fit(combo, combo.currentText(), TextNeed(metrics, combo.currentText()), room);
}

// A spin box's own number in the edit field beside its arrows.
inline std::string CheckSpin(const QAbstractSpinBox& spin) {
    const QString text = spin.text();
    if (text.isEmpty()) return {};
    QStyleOptionSpinBox option;
    option.initFrom(&spin);
    option.frame = spin.hasFrame();
    option.buttonSymbols = spin.buttonSymbols();
    option.subControls = QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxFrame;
    if (spin.buttonSymbols() != QAbstractSpinBox::NoButtons) option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QRect room = spin.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, &spin)
                           .adjusted(2, 1, -2, -1);
    QFontMetrics metrics(spin.font());
    return Fit(spin, text, TextNeed(metrics, text), room);
}

// Controls are leaves; plain widgets, frames and group boxes hold controls.
inline bool IsControl(const QWidget& w) {
    return qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QLabel*>(&w) ||
           qobject_cast<const QLineEdit*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w) ||
           qobject_cast<const QComboBox*>(&w) || qobject_cast<const QAbstractScrollArea*>(&w) ||
           qobject_cast<const QMenuBar*>(&w) || qobject_cast<const CMyLED*>(&w);
}

inline void Walk(const QWidget& window, const QWidget& parent, std::vector<std::string>& problems) {
    for (QObject* child : parent.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || !w->isVisibleTo(&window)) continue;
        const QRect place(w->mapTo(&window, QPoint(0, 0)), w->size());
        if (!window.rect().contains(place) && !w->size().isEmpty())
            problems.push_back(Name(*w, {}) + " at (" + std::to_string(place.x()) + "," + std::to_string(place.y()) +
                               ") " + Px(place.size()) + " lies outside the window " + Px(window.size()));
        std::string fit;
        if (auto* label = qobject_cast<QLabel*>(w)) fit = CheckLabel(*label);
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) fit = CheckButton(*button);
        else if (auto* edit = qobject_cast<QLineEdit*>(w)) fit = CheckLineEdit(*edit);
        else if (auto* combo = qobject_cast<QComboBox*>(w)) fit = CheckCombo(*combo);
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) fit = CheckSpin(*spin);
        if (!fit.empty()) problems.push_back(fit);
        if (!IsControl(*w)) Walk(window, *w, problems);
    }
}

inline void CollectControls(const QWidget& window, const QWidget& parent, std::vector<const QWidget*>& out) {
    for (QObject* child : parent.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || !w->isVisibleTo(&window)) continue;
        if (IsControl(*w)) out.push_back(w);
        else CollectControls(window, *w, out);
    }
}

// Every visible control of the window that one of `floating` (widgets laid
// over the page, such as readout boxes) covers, even in part.
inline std::vector<std::string> OverlapProblems(const QWidget& window, const std::vector<const QWidget*>& floating,
                                                const std::string& where = {}) {
    std::vector<const QWidget*> controls;
    CollectControls(window, window, controls);
    std::vector<std::string> problems;
    for (const QWidget* f : floating) {
        if (!f || !f->isVisibleTo(&window)) continue;
        const QRect over(f->mapTo(&window, QPoint(0, 0)), f->size());
        for (const QWidget* c : controls) {
            if (c == f || f->isAncestorOf(c)) continue;
            const QRect place(c->mapTo(&window, QPoint(0, 0)), c->size());
            if (place.isEmpty() || !over.intersects(place)) continue;
            const QRect both = over.intersected(place);
            problems.push_back((where.empty() ? "" : where + ": ") + Name(*f, {}) + " covers " + Name(*c, {}) + " (" +
                               Px(both.size()) + " px at " + std::to_string(both.x()) + "," +
                               std::to_string(both.y()) + ")");
        }
    }
    return problems;
}

// The text a control shows ("" for none, a picture, or a control that draws no text).
inline QString ShownText(const QWidget& w) {
    if (auto* label = qobject_cast<const QLabel*>(&w)) return label->pixmap().isNull() ? label->text() : QString();
    if (auto* button = qobject_cast<const QAbstractButton*>(&w)) {
        if (const CCheckBox* skinned = CCheckBox::Of(*button)) return QString::fromStdString(skinned->Label());
        return button->text();
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(&w)) return edit->displayText();
    if (auto* combo = qobject_cast<const QComboBox*>(&w)) return combo->currentText();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(&w)) return spin->text();
    if (auto* lamp = qobject_cast<const CMyLED*>(&w)) return lamp->GetState() ? "LED\nON" : "LED\nOFF";
    return {};
}

inline int FrameWidth(const QWidget& w) {
    auto* frame = qobject_cast<const QFrame*>(&w);
    return frame ? frame->frameWidth() : 0;
}

// A caption laid over a button to mark it (clicks pass through to the
// button, whose own text it repeats).
inline bool IsCaptionOf(const QWidget& a, const QWidget& b) {
    return qobject_cast<const QLabel*>(&a) && a.testAttribute(Qt::WA_TransparentForMouseEvents) &&
           qobject_cast<const QAbstractButton*>(&b) && ShownText(a) == ShownText(b);
}

// Every two visible controls that show a text and lie over each other
// (more than their borders: framed neighbours may share a border).
inline std::vector<std::string> TextOverlapProblems(const QWidget& window, const std::string& where = {}) {
    std::vector<const QWidget*> controls;
    CollectControls(window, window, controls);
    std::vector<std::pair<const QWidget*, QRect>> texts;
    for (const QWidget* c : controls)
        if (!ShownText(*c).trimmed().isEmpty()) texts.push_back({c, QRect(c->mapTo(&window, QPoint(0, 0)), c->size())});
    std::vector<std::string> problems;
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const QWidget& a = *texts[i].first;
            const QWidget& b = *texts[j].first;
            if (IsCaptionOf(a, b) || IsCaptionOf(b, a)) continue;
            const QRect both = texts[i].second.intersected(texts[j].second);
            const int borders = 2 + FrameWidth(a) + FrameWidth(b);
            if (both.width() <= borders || both.height() <= borders) continue;
            problems.push_back((where.empty() ? "" : where + ": ") + Name(*texts[i].first, ShownText(*texts[i].first)) +
                               " lies over " + Name(*texts[j].first, ShownText(*texts[j].first)) + " (" +
                               Px(both.size()) + " px at " + std::to_string(both.x()) + "," +
                               std::to_string(both.y()) + ")");
        }
    return problems;
}

// Every visible text drawn in a font smaller than minPixels.
inline std::vector<std::string> SmallTextProblems(const QWidget& window, int minPixels, const std::string& where = {}) {
    std::vector<const QWidget*> controls;
    CollectControls(window, window, controls);
    std::vector<std::string> problems;
    for (const QWidget* c : controls) {
        const QString text = ShownText(*c);
        if (text.trimmed().isEmpty()) continue;
        QFont font = c->font();
        if (auto* button = qobject_cast<const QAbstractButton*>(c))
            if (const CCheckBox* skinned = CCheckBox::Of(*button)) font = skinned->LabelFont();
        const int pixels = QFontInfo(font).pixelSize();
        if (pixels < minPixels)
            problems.push_back((where.empty() ? "" : where + ": ") + Name(*c, text) + ": text " +
                               std::to_string(pixels) + " px high, below " + std::to_string(minPixels) + " px");
    }
    return problems;
}

// Every problem of the window's visible controls, each naming its control;
// `where` (a size, a page name) starts each line.
inline std::vector<std::string> LayoutProblems(const QWidget& window, const std::string& where = {}) {
    std::vector<std::string> problems;
    Walk(window, window, problems);
    if (!where.empty())
        for (std::string& p : problems) p = where + ": " + p;
    return problems;
}

}  // namespace layout_check
