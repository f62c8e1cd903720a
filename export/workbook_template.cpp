/*
 * Builds the blank workbook an administrator fills in for users or groups. The first sheet takes
 * the kind's column headers, each sized by its length, in bold, frozen, and with a comment on each
 * noted header. A group sheet also restricts "Тип группы" to the known type texts. A second sheet
 * lists, for each job mode in AllJobModes order, what that mode needs, plus one closing row: the
 * naming rule for users, or the type list for groups. The workbook is not streamed, because
 * comments and list validations need the whole sheet kept; commit puts it at the path.
 */
#include "export/workbook_template.h"

#include "export/xlsx_file.h"
#include "sheet/column_tables.h"
#include "users/job_host.h"

#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Notes = std::vector<std::pair<QString, QString>>; // header, its note

const QString NotesSheet = QStringLiteral("Как заполнять");
// The 0-based index of the last of the 1,048,576 rows, so the validation reaches every row below
// the header.
constexpr lxw_row_t LastRow = 1048575; // the last row of an .xlsx sheet

const QString AccountNameRule = QStringLiteral(
    "Имя учетной записи — до 20 знаков, без знаков \" / \\ [ ] : ; | = , + * ? < >; имя входа "
    "(UPN) — учетная запись@суффикс, выбранный в окне.");

Notes userNotes() {
    return {
        {UserHeader::Account,
         QStringLiteral("sAMAccountName. Нужна во всех режимах; при обновлении без колонки "
                        "\"Distinguished Name\" по ней находится учетная запись.")},
        {UserHeader::CanonicalName,
         QStringLiteral("Имя объекта (CN) при создании. Без этой колонки имя — \"Фамилия Имя\"; "
                        "тёзок в одной OU различает эта колонка или отчество в ней.")},
        {UserHeader::GroupMembership,
         QStringLiteral("Группы пользователя при восстановлении, как их пишет выгрузка.")},
        {UserHeader::DistinguishedName,
         QStringLiteral("Нужна при восстановлении: по ней воссоздаётся структура OU. При "
                        "обновлении находит учетную запись.")},
        {UserHeader::DisplayName,
         QStringLiteral("При восстановлении — имя объекта (CN); без неё — имя из DN.")},
    };
}

Notes groupNotes() {
    return {
        {GroupHeader::Name, QStringLiteral("Имя группы (CN) и её имя до Windows 2000.")},
        {GroupHeader::Type, QStringLiteral("Один из типов списка.")},
        {GroupHeader::DistinguishedName,
         QStringLiteral("Нужна при восстановлении: по ней воссоздаётся структура OU.")},
    };
}

// One text per JobMode. The empty return after the switch is reached only for a value outside the
// enum.
QString userNeeds(JobMode mode) {
    switch (mode) {
    case JobMode::CreateAccounts:
        return QStringLiteral(
            "\"Учетная запись\" и \"Фамилия\" с \"Имя\" (имя объекта — \"Фамилия Имя\") или "
            "\"Каноническое имя\" (имя объекта — она). Учетные записи создаются в стартовой OU, "
            "без неё — в Users. Прочие колонки — по желанию.");
    case JobMode::RestoreSameDomain:
        return QStringLiteral(
            "\"Учетная запись\" и \"Distinguished Name\" (по нему воссоздаётся структура OU); "
            "имя объекта — \"Отображаемое имя\"; \"Членство в группах\" включает в группы. Такой "
            "лист пишет выгрузка.");
    case JobMode::RestoreOtherDomain:
        return QStringLiteral(
            "Как при восстановлении объектов текущего домена; имя домена в DN и значениях "
            "заменяется именем текущего.");
    case JobMode::UpdateExisting:
        return QStringLiteral(
            "\"Distinguished Name\" или, без неё, \"Учетная запись\" (учетная запись ищется в "
            "стартовой OU или во всём домене) и колонки изменяемых атрибутов; пустая ячейка "
            "отмеченной колонки очищает атрибут.");
    }
    return {};
}

// The group counterpart of userNeeds: both restore modes share one text, and the update mode says
// groups are not updated.
QString groupNeeds(JobMode mode) {
    switch (mode) {
    case JobMode::CreateAccounts:
        return QStringLiteral("\"Название\" и \"Тип группы\"; \"Описание\" — по желанию. Группы "
                              "создаются в стартовой OU, без неё — в Users.");
    case JobMode::RestoreSameDomain:
    case JobMode::RestoreOtherDomain:
        return QStringLiteral("\"Название\", \"Тип группы\" и \"Distinguished Name\" (по нему "
                              "воссоздаётся структура OU).");
    case JobMode::UpdateExisting:
        return QStringLiteral("Группы не обновляются.");
    }
    return {};
}

QStringList groupTypeTexts() {
    QStringList texts;
    for (const GroupType& type : GroupTypes()) {
        texts << type.text;
    }
    return texts;
}

void writeHeaders(XlsxFile& file, lxw_worksheet* sheet, const QStringList& headers,
                  const Notes& notes) {
    lxw_format* text = file.textFormat(false);
    for (qsizetype column = 0; column < headers.size(); ++column) {
        // Columns are at least 12 wide; a 20-character header gives 20 * 1.1 + 2 = 24.
        const double width = std::max(12.0, headers[column].size() * 1.1 + 2);
        file.check(worksheet_set_column(sheet, column, column, width, text));
    }
    file.writeRow(sheet, 0, headers, file.textFormat(true));
    // Each note becomes a comment on the header cell whose text matches the note's header.
    for (const auto& [header, note] : notes) {
        const QByteArray utf8 = note.toUtf8();
        file.check(worksheet_write_comment(
            sheet, 0, static_cast<lxw_col_t>(headers.indexOf(header)), utf8.constData()));
    }
    worksheet_freeze_panes(sheet, 1, 0);
}

// "Тип группы" below its header offers the known types and refuses others.
void offerGroupTypes(XlsxFile& file, lxw_worksheet* sheet, lxw_col_t column) {
    // The UTF-8 copies must outlive the validation call, since `list` holds pointers into them.
    // Those pointers are taken only after this vector is complete, in the next loop.
    std::vector<QByteArray> texts;
    for (const QString& type : groupTypeTexts()) {
        texts.push_back(type.toUtf8());
    }
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (QByteArray& text : texts) {
        list.push_back(text.data());
    }
    // The null entry ends the value list as libxlsxwriter expects.
    list.push_back(nullptr);
    QByteArray title = GroupHeader::Type.toUtf8();
    QByteArray message = QStringLiteral("Выберите тип группы из списка").toUtf8();
    // Zero-initialized, so every field not set below keeps the library's default.
    lxw_data_validation validation{};
    validation.validate = LXW_VALIDATION_TYPE_LIST;
    validation.value_list = list.data();
    validation.error_title = title.data();
    validation.error_message = message.data();
    // The range starts at row 1, leaving the header cell free to type in.
    file.check(worksheet_data_validation_range(sheet, 1, column, LastRow, column, &validation));
}

void writeNotes(XlsxFile& file, const std::vector<std::pair<QString, QString>>& rows) {
    lxw_worksheet* sheet = file.addSheet(NotesSheet);
    // A separate text format with wrapping and top alignment, so long texts wrap within the 42-
    // and 100-wide columns and rows line up at the top.
    lxw_format* wrapped = file.textFormat(false);
    format_set_text_wrap(wrapped);
    format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);
    file.check(worksheet_set_column(sheet, 0, 0, 42, wrapped));
    file.check(worksheet_set_column(sheet, 1, 1, 100, wrapped));
    file.writeRow(sheet, 0, {QStringLiteral("Режим"), QStringLiteral("Что нужно в листе")},
                  file.textFormat(true));
    lxw_row_t row = 1;
    for (const auto& [mode, needs] : rows) {
        file.writeRow(sheet, row++, {mode, needs}, wrapped);
    }
}

// Pairs each mode's title with the text that `needs` gives for it; the caller appends its extra
// row after these.
std::vector<std::pair<QString, QString>> modeRows(QString (*needs)(JobMode)) {
    std::vector<std::pair<QString, QString>> rows;
    for (const JobMode mode : AllJobModes) {
        rows.emplace_back(JobModeTitle(mode), needs(mode));
    }
    return rows;
}

} // namespace

void WriteWorkbookTemplate(const QString& path, TemplateKind kind) {
    // false: unstreamed, since header comments and the type list validation follow.
    XlsxFile file(path, false);
    if (kind == TemplateKind::Users) {
        QStringList headers;
        for (const UserColumn& column : UserColumns()) {
            headers << column.header;
        }
        writeHeaders(file, file.addSheet(QStringLiteral("Пользователи")), headers, userNotes());
        auto rows = modeRows(userNeeds);
        rows.emplace_back(QStringLiteral("Имена"), AccountNameRule);
        writeNotes(file, rows);
    } else {
        // Group headers come straight from GroupColumns, whereas user headers are taken from each
        // UserColumn's header.
        const QStringList headers(GroupColumns().begin(), GroupColumns().end());
        lxw_worksheet* sheet = file.addSheet(QStringLiteral("Группы"));
        writeHeaders(file, sheet, headers, groupNotes());
        // The validation goes on whichever column holds the "Тип группы" header.
        offerGroupTypes(file, sheet, static_cast<lxw_col_t>(headers.indexOf(GroupHeader::Type)));
        auto rows = modeRows(groupNeeds);
        rows.emplace_back(QStringLiteral("Типы групп"),
                          groupTypeTexts().join(QStringLiteral(", ")));
        writeNotes(file, rows);
    }
    file.commit();
}
