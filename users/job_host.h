#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The operating modes, by their place in the mode list.
enum class JobMode {
    CreateAccounts = 0,
    RestoreSameDomain = 1,
    RestoreOtherDomain = 2,
    UpdateExisting = 3
};

// The mode as the command line names it: "create", "restore-same", "restore-other", "update".
inline QString JobModeName(JobMode mode) {
    static const char* const names[] = {"create", "restore-same", "restore-other", "update"};
    return QString::fromLatin1(names[static_cast<int>(mode)]);
}

// The mode as the window's mode list names it.
inline QString JobModeTitle(JobMode mode) {
    static const char* const titles[] = {
        "Создание учетных записей", "Восстановление объектов текущего домена",
        "Восстановление объектов другого домена", "Обновление существующих объектов"};
    return QString::fromUtf8(titles[static_cast<int>(mode)]);
}

inline constexpr JobMode AllJobModes[] = {JobMode::CreateAccounts, JobMode::RestoreSameDomain,
                                          JobMode::RestoreOtherDomain, JobMode::UpdateExisting};

enum class Grid { Users, Groups };

// The seam between a job and the front end that runs it. A job reads the
// front end's state through it at the moment of use, never from a copy made
// when the run started, and reports through it. The window answers each call
// on its own thread; the command line and the tests answer from plain values.
class JobHost {
public:
    virtual ~JobHost() = default;

    // The option panel.
    virtual int jobMode() = 0;
    virtual QString domainName() = 0;
    virtual QString startOu() = 0;
    virtual QString upnSuffix() = 0;
    virtual QString defaultPassword() = 0;
    virtual bool generatePasswords() = 0;
    // Whether accounts a run creates or restores must change their password
    // at their first sign-in.
    virtual bool mustChangePassword() = 0;
    virtual int passwordLength() = 0;
    virtual bool passwordSymbols() = 0;
    virtual bool setPasswordOnUpdate() = 0;
    virtual bool addToGroups() = 0;
    // Whether the column panel's box (by its name, e.g. "CBFamily") is ticked.
    virtual bool isColumnBoxTicked(const QString& box) = 0;

    // The grids: row 0 holds the headers.
    virtual int rowCount(Grid grid) = 0;
    virtual QStringList rowCells(Grid grid, int row) = 0;
    virtual bool isRowSelected(Grid grid, int row) = 0;
    virtual int selectedRowCount(Grid grid) = 0;
    // The grid's whole-cell search: the row of the last match down each
    // visible column from the left, letter case ignored, headers not searched.
    virtual std::optional<int> findLastWholeCell(Grid grid, const QString& text) = 0;

    // Reports.
    virtual void appendLog(const QString& line) = 0;
    // Shows a message and returns once the user has dismissed it. A line
    // break in the text is a single carriage return.
    virtual void showMessage(const QString& text) = 0;
    virtual void focusDefaultPassword() = 0;
    virtual void setBusyIndicatorVisible(bool visible) = 0;
    virtual void setStopEnabled(bool enabled) = 0;
    // How far the run is: rows done of the rows in the run.
    virtual void reportProgress(int done, int total) = 0;
    // The domain's policy asks generated passwords to be at least this long:
    // a front end raises a shorter length it offers to this one.
    virtual void adoptPasswordMinimum(int length) = 0;
};
