// The busy window: a small window with a message (and optionally an icon and a progress bar) that the run shows
// while it waits for something that has no page of its own. One at a time, made on first use, gone when hidden.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QProgressBar;

class CBusyMessageWnd : public QWidget
{
public:
    // The window (made on first use).
    static CBusyMessageWnd* GetInstance();
    static bool Exists();
    void SetMessage(const QString& text, bool withIcon = false, bool withProgress = false);
    // Centred over the given window (none: the screen), shown, with the message as its title. Nothing more
    // happens while it is visible.
    void ShowOver(QWidget* over);
    // Hides and destroys the window.
    static void Hide();

    // The layout: margins of 10, the icon at (15, 10) to (35, 30) with the text beside it, the text as wide as
    // its widest line and as high as its lines together, the progress bar below it.
    QSize ContentSize() const { return m_content; }
    QRect TextRect() const { return m_text; }
    QRect IconRect() const { return m_icon; }
    QRect ProgressRect() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CBusyMessageWnd();
    void Layout();
    QString m_strMessage;
    bool m_bIcon = false;
    bool m_bProgress = false;
    QProgressBar* m_pProgress = nullptr;
    QSize m_content;
    QRect m_text;
    QRect m_icon;
    QRect m_progress;
};
