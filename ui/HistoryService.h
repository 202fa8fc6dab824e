// The window program's history in one object: where it lives, whether it is on (its settings
// file), the writer thread that stores each submission, and what the writer says, brought to the
// window thread as signals. Windows read the history through their own connection (OpenReader).
// It outlives the windows that use it, so that what is queued when they close is still written.
#pragma once

#include "core/HistorySettings.h"
#include "core/HistoryStore.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class HistoryWriter;
struct HistoryNotice;

class HistoryService : public QObject {
    Q_OBJECT

  public:
    // The history in `folder` (HistoryFolder() for the program; a temporary folder in tests).
    explicit HistoryService(std::filesystem::path folder, QObject* parent = nullptr);
    ~HistoryService() override;

    const std::filesystem::path& Folder() const { return folder_; }
    bool Enabled() const { return settings_.enabled; }
    // Switches history on or off and remembers it in the settings file; false when that file
    // cannot be written (the switch still holds for this run).
    bool SetEnabled(bool enabled);

    // Opens the file now when history is on, rather than with the first submission, so that a
    // damaged or newer file is reported at start; called once the signals below are connected.
    void Open();
    // Stores a finished submission when history is on; never waits for the disk.
    void Record(std::shared_ptr<const HistoryEntry> entry);
    // `done` runs on the window thread once the entries are gone (Changed is emitted first).
    void Delete(std::vector<int64_t> ids, std::function<void(const HistoryResult&)> done);
    void Clear(std::function<void(const HistoryResult&)> done);
    // A reader found the file damaged: the writer checks it and moves it aside if SQLite agrees.
    void ReportDamage();
    // Waits until everything given so far is written (tests and benchmarks).
    void Flush();

    // A connection for the calling thread, never writing.
    HistoryStore::Opened OpenReader() const;

  signals:
    // A sentence for the status bar (a write that failed, said once); empty once writes work again.
    void Note(const QString& text, const QString& detail);
    // Something the user must read now (a damaged file moved aside, a newer file read-only).
    void Message(const QString& text);
    // Entries were added, deleted or cleared, or the file was replaced.
    void Changed();

  private:
    HistoryWriter& Writer();
    void OnNotice(const HistoryNotice& notice);

    std::filesystem::path folder_;
    HistorySettings settings_;
    std::unique_ptr<HistoryWriter> writer_; // made when first needed
    bool failureSaid_ = false;              // the status bar says a write failed
};

// The reason a history operation failed, in words for the window.
QString HistoryFailureText(HistoryFailure failure);
