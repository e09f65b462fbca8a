#include "platform/toolkit/file_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QStringList>
#include <vector>

#include "platform/toolkit/messages.h"
#include "platform/toolkit/modal_seam.h"
#include "platform/toolkit/qt/text.h"
#include "platform/toolkit/qt/window_core.h"
#include "platform/toolkit/window.h"

namespace platform::toolkit {

namespace {

struct QtFilter {
    QString shown;   // the description as written
    QString filter;  // what Qt matches by
};

// "Text (*.txt)|*.txt|All (*.*)|*.*||" -> "Text (*.txt)" matching "*.txt",
// "All (*.*)" matching "*". Qt reads the patterns from the last parentheses
// of a filter; "*.*" means every file, which on this system is "*".
std::vector<QtFilter> QtFilters(const std::string& filter) {
    const QStringList parts = detail::FromCp936(filter).split(u'|');
    std::vector<QtFilter> result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        if (description.isEmpty()) break;
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
        }
        const QString joined = patterns.join(u' ');
        if (description.endsWith(u'(' + joined + u')'))
            result.push_back({description, description});
        else
            result.push_back({description, description + QStringLiteral(" (") + joined + u')'});
    }
    return result;
}

// Qt shows a filter as it matches; the list shows the descriptions as
// written instead (Qt matches by its own list, not by the shown text).
void SetFilters(QFileDialog& dialog, const std::vector<QtFilter>& filters) {
    QStringList matched;
    for (const QtFilter& f : filters) matched << f.filter;
    dialog.setNameFilters(matched);
    auto* list = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (!list || list->count() != static_cast<int>(filters.size())) return;
    for (int i = 0; i < list->count(); ++i)
        list->setItemText(i, filters[static_cast<std::size_t>(i)].shown);
}

}  // namespace

int FileDialog::DoModal() {
    path_.clear();
    nativePath_ = {};
    if (modal_seam::IsTestMode()) {
        auto answer =
            modal_seam::AnswerFileDialog({open_, title_, filter_, defaultExt_, fileName_});
        if (!answer) return IDCANCEL;
        path_ = *answer;
        nativePath_ = {QFile::encodeName(detail::FromCp936(path_)).toStdString()};
        return IDOK;
    }
    if (!qApp) return IDCANCEL;
    QWidget* owner = (parent_ && parent_->IsWindow()) ? parent_->Core()->widget->window()
                                                      : QApplication::activeWindow();
    QFileDialog dialog(owner, detail::FromCp936(title_));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(open_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open_ ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(flags_ & OFN_OVERWRITEPROMPT));
    if (!defaultExt_.empty()) dialog.setDefaultSuffix(detail::FromCp936(defaultExt_));
    if (!fileName_.empty()) dialog.selectFile(detail::FromCp936(fileName_));
    const std::vector<QtFilter> filters = QtFilters(filter_);
    if (!filters.empty()) SetFilters(dialog, filters);
    detail::DispatchScope scope;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return IDCANCEL;
    const QString chosen = dialog.selectedFiles().first();
    path_ = detail::ToCp936(chosen);
    nativePath_ = {QFile::encodeName(chosen).toStdString()};
    return IDOK;
}

// A path of this system: '/' alone separates its parts.
std::string FileDialog::GetFileName() const {
    const std::size_t slash = path_.find_last_of('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

}  // namespace platform::toolkit
