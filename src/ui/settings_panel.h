#pragma once
// The settings tab: when the display changes colour and whether it chimes, what it shows besides the
// time, the typeface, the logo, the five display colours and the quick messages. Settings kept in the
// timer state change through commands, the look through a changed copy assigned to the Store, the
// logo through the Store's logo operations. Every control shows the Store's current value, so a
// change made by a browser shows here at once.

#include <string>
#include <vector>

#include <QColor>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace velmora {

class FileDialogs;
class Store;
class UrlOpener;
struct Look;

class SettingsPanel : public QWidget {
    Q_OBJECT

public:
    SettingsPanel(Store& store, FileDialogs& dialogs, UrlOpener& urls, QWidget* parent = nullptr);

    static constexpr int mostQuickMessages = 24;
    static constexpr int longestQuickMessage = 80;

private:
    void refreshState();
    void refreshLook();
    void refreshLogo();
    void chooseLogo();
    void pickColor(std::string Look::*field, const QString& name);
    void standardColors();
    void addQuickMessage();
    void setQuick(std::vector<std::string> quick);
    void removeQuickRows(std::vector<int> rows);

    Store& m_store;
    FileDialogs& m_dialogs;
    UrlOpener& m_urls;

    QLabel* m_warnLabel;
    QSpinBox* m_warn;
    QLabel* m_dangerLabel;
    QSpinBox* m_danger;
    QCheckBox* m_chime;
    QCheckBox* m_showSeconds;
    QCheckBox* m_showClock;
    QCheckBox* m_showNext;
    QCheckBox* m_showSchedule;
    QComboBox* m_font;
    QLabel* m_logoPicture;
    QPushButton* m_logoButton;
    QPushButton* m_logoRemove;
    QLabel* m_logoNote;
    std::vector<std::pair<std::string Look::*, QPushButton*>> m_colors;
    QListWidget* m_quickList;
    QLineEdit* m_newQuick;
    QVBoxLayout* m_removeButtons;
};

inline constexpr const char* logoProblem = "That picture could not be used. Try a PNG or JPEG.";

} // namespace velmora
