#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <map>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

// The option panel across the top of the main window: the load button, the
// domain, start OU and UPN fields, the mode list and its description, the
// password and group options, and the run buttons. It reshapes itself for
// the chosen mode and couples its password and group boxes.
class OptionPanel : public QWidget {
    Q_OBJECT
public:
    // What the mode panel reaches beyond the option panel.
    struct Links {
        QCheckBox* groupColumnBox = nullptr; // CBGroup of the column panel
        QAction* userRunItem = nullptr;      // N1
        QAction* groupRunItem = nullptr;     // MenuItem1
        std::function<bool()> usersTabActive;
        std::function<int()> userGridRows; // grid rows, header included
        std::function<int()> groupGridRows;
    };

    explicit OptionPanel(QWidget* parent = nullptr);

    void setLinks(Links links) { links_ = std::move(links); }
    // Applies the panel of the selected mode (only while the Users tab is active).
    void applyModePanel();
    // The start OU a run uses: the DN of the listed OU the field shows, or
    // the text as typed (a DN).
    QString startOuDn() const;
    // Lists the domain's OUs under the start-OU field, each by its readable
    // path with its DN as tooltip; what the field shows stays as it was.
    void addStartOus(const QStringList& distinguishedNames);
    // Shows `dn` in the start-OU field: its readable path when it is listed.
    void showStartOu(const QString& dn);

    // The domain asks generated passwords to be at least `length` long: a
    // shorter length in the box is raised to it, within the box's range.
    void raisePasswordLengthTo(int length);

    QPushButton* loadButton;       // Button1
    QPushButton* logButton;        // AdvGlowButton1
    QLineEdit* domainEdit;         // Edit1
    QToolButton* detectButton;     // sSpeedButton1
    QComboBox* startOuBox;         // ComboBox2
    QToolButton* treeButton;       // sSpeedButton2
    QLineEdit* upnEdit;            // EditUPN
    QComboBox* modeBox;            // CBCreate
    QPlainTextEdit* modeMemo;      // Memo1
    QCheckBox* addGroupBox;        // CBAddGroup
    QPlainTextEdit* groupMemo;     // Memo2
    QCheckBox* setPassBox;         // CBSetPass
    QLineEdit* passwordEdit;       // EditPass
    QCheckBox* generateBox;        // CBPass
    QCheckBox* mustChangeBox;      // CBMustChange
    QLabel* lengthLabel;           // Label10
    QSpinBox* lengthSpin;          // sSpinEdit1
    QCheckBox* symbolsBox;         // CBSymbols
    QPushButton* userStartButton;  // BtnStart
    QPushButton* groupStartButton; // BtnStart2
    QPushButton* stopButton;       // BtnStop
    QWidget* busyIndicator;        // AdvCircularProgress1
    QLabel* progressLabel;         // rows done of rows in the run, while a run is busy

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    // Places the controls for the panel's width: see the definition.
    void relayout();
    // The width the panel needs to show every control whole.
    int extentOfControls() const;
    void onSetPassToggled(bool checked);
    void onGenerateToggled(bool checked);
    void onAddGroupToggled(bool checked);

    Links links_;
    QLabel* modeLabel_ = nullptr;              // Label2
    std::map<const QWidget*, QRect> designed_; // each control's place at the panel's least width
};
