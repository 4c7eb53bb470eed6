#include "jobs/job_list_keeper.h"

#include "jobs/job_list_file.h"
#include "records/job_list_model.h"

#include <QDateTime>
#include <QFile>

JobListKeeper::JobListKeeper(const JobListModel& model, QString path, QObject* parent)
    : QObject(parent)
    , model_(model)
    , path_(std::move(path)) {
    fileExists_ = QFile::exists(path_);
    delay_.setSingleShot(true);
    delay_.setInterval(DelayMs);
    connect(&delay_, &QTimer::timeout, this, &JobListKeeper::saveNow);
    compare_.setInterval(CompareMs);
    connect(&compare_, &QTimer::timeout, this, &JobListKeeper::saveNow);
    connect(&model_, &QAbstractItemModel::rowsInserted, this, &JobListKeeper::changed);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, &JobListKeeper::changed);
    connect(&model_, &QAbstractItemModel::rowsMoved, this, &JobListKeeper::changed);
    connect(&model_, &QAbstractItemModel::dataChanged, this, &JobListKeeper::changed);
    connect(&model_, &QAbstractItemModel::modelReset, this, &JobListKeeper::changed);
}

void JobListKeeper::changed() {
    if (!discarded_ && !delay_.isActive()) {
        delay_.start();
    }
}

void JobListKeeper::saveNow() {
    delay_.stop();
    if (discarded_) {
        return;
    }
    if (model_.rowCount() == 0) {
        compare_.stop();
        if (fileExists_) {
            QFile::remove(path_);
            fileExists_ = false;
        }
        written_.clear();
        return;
    }
    if (!compare_.isActive()) {
        compare_.start();
    }
    // The time of saving is left out of the comparison: only the list counts.
    const QByteArray list = jobListJobs(model_);
    if (list == written_ && fileExists_) {
        return;
    }
    QString error;
    if (writeFileAtomically(path_, jobListHead(QDateTime::currentDateTimeUtc()) + list, &error)) {
        written_ = list;
        fileExists_ = true;
        ++writes_;
        if (failing_) {
            failing_ = false;
            emit savedAgain();
        }
    } else if (!failing_) {
        failing_ = true;
        emit saveFailed(error);
    }
}

void JobListKeeper::discard() {
    discarded_ = true;
    delay_.stop();
    compare_.stop();
    QFile::remove(path_);
    fileExists_ = false;
}
