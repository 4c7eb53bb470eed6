// Adding files from the file dialog, a drop or another start: each file is probed and
// becomes a row; files given while an adding is under way join it.

#include "app/mainfrm.h"

#include "ui_mainfrm.h"

#include "convert/closing_sequence.h"
#include "convert/log_frm.h"
#include "jobs/add_folder.h"
#include "jobs/add_progress.h"
#include "jobs/file_addition.h"
#include "jobs/job_list_keeper.h"
#include "jobs/job_list_restore.h"
#include "jobs/source_adder.h"
#include "jobs/source_name.h"
#include "jobs/source_probe.h"
#include "platform/prompter.h"
#include "proc/tool_check.h"
#include "proc/tool_names.h"
#include "records/conversion_error.h"
#include "records/job_list_model.h"

#include <QFile>
#include <QTimer>

namespace {

// The transcoder reads every common container, so the second filter offers them all.
const QString AddFilter =
    QStringLiteral("Flash Video Format(*.flv);;All video files (*.flv *.mp4 *.m4v *.mkv *.webm "
                   "*.avi *.mov *.wmv *.mpg *.3gp *.ts)");

} // namespace

void TForm1::addButtonClick() {
    ui->listview->show();
    const QStringList chosen = services_.prompter->openFiles(
        QString(), AddFilter, addDialogFolder(settingsIni(), services_.home));
    if (!keepAddFolder(settingsIni(), chosen)) {
        logFrm_->appendText(
            QStringLiteral("Movaro: the folder of the added files could not be kept in %1.")
                .arg(settingsIni()));
    }
    addFiles(chosen);
}

void TForm1::filesDropped(const QStringList& paths) {
    addFiles(paths);
}

bool TForm1::readyToAdd() {
    // A missing transcoder or a data folder that cannot be written would refuse every file
    // alike, hiding the cause: it is told once and nothing is probed.
    QString problem = toolProblem(folders_.ExeDir, ToolName::Transcoder);
    if (problem.isEmpty()) {
        problem = dataFolderProblem(folders_.UserDataDir);
    }
    if (!problem.isEmpty()) {
        services_.prompter->message(problem);
    }
    return problem.isEmpty();
}

void TForm1::addFiles(const QStringList& named) {
    if (closing_ || leaving_->hasBegun()) {
        return;
    }
    // A missing transcoder or data folder is told first: it would refuse every file alike.
    if (adding_ == nullptr && !named.isEmpty() && !readyToAdd()) {
        if (jobs_->rowCount() == 0) {
            ui->listview->hide();
        }
        return;
    }
    // What is not a regular file (a FIFO, a device, a link in a loop, a folder) is never
    // opened for probing: each is told with its true reason.
    QStringList paths;
    QStringList refused;
    for (const QString& path : named) {
        if (const QString problem = sourceFileProblem(path); problem.isEmpty()) {
            paths << path;
        } else {
            refused << QStringLiteral("%1: %2").arg(path, problem);
        }
    }
    if (!refused.isEmpty()) {
        services_.prompter->message(QStringLiteral("These files cannot be added:\r\n") +
                                    refused.join(QStringLiteral("\r\n")));
    }
    if (paths.isEmpty()) {
        return;
    }
    if (adding_ != nullptr) {
        adding_->append(paths); // they join the adding under way, after its files
        return;
    }
    addWasEmpty_ = jobs_->rowCount() == 0;
    ui->listview->show();
    addSettings_ = AddSettings{};
    addSettings_.profileFile = selectedProfileFile();
    addSettings_.profileName = ui->profileBox->currentText();
    addSettings_.defaultDestination = folders_.DefaultDestination;
    adding_ = new FileAddition(
        folders_.ExeDir, adder_->dummyPath(),
        [this](const QString& path, const ProbeOutcome& outcome) {
            addSettings_.videoQuality = ui->VQualityBtn->currentIndex();
            addSettings_.audioQuality = ui->AQualityBtn->currentIndex();
            addSettings_.destination = ui->pathdir->text();
            try {
                adder_->accept(path, outcome, addSettings_);
            } catch (const ConversionError& error) {
                services_.prompter->error(error.message());
            }
            ui->pathdir->setText(addSettings_.destination);
        },
        0, this);
    adding_->setProbeServer(services_.probeServer);
    connect(adding_, &FileAddition::finished, this, &TForm1::addingEnded);
    new AddProgress(*adding_, static_cast<int>(paths.size()), this);
    adding_->start(paths);
}

void TForm1::addingEnded() {
    adding_->deleteLater();
    adding_ = nullptr;
    if (addWasEmpty_ && jobs_->rowCount() > 0) {
        listFilled();
    }
    if (jobs_->rowCount() == 0) {
        ui->listview->hide();
    }
    QFile::remove(adder_->dummyPath());
    leaving_->addEnded();
}

void TForm1::listFilled() {
    ui->listview->show();
    ui->trimBtn->setEnabled(true);
    ui->CropBtn->setEnabled(true);
    ui->effectBtn->setEnabled(true);
    if (!Timer1->isActive()) {
        ui->startButton->setEnabled(true);
    }
    ui->previewBtn->setEnabled(true);
}

void TForm1::offerRestore() {
    if (jobs_->rowCount() > 0) {
        return;
    }
    offerJobListRestore(*jobs_, *services_.prompter, keeper_->path(), [this] {
        listFilled();
        ui->listview->setFocus();
    });
}
