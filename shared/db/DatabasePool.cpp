#include "shared/db/DatabasePool.h"

namespace runyard::db {

DatabasePool::DatabasePool(const std::filesystem::path& file, DatabaseConfiguration configuration,
                           int maxReaders)
    : path_(file), configuration_(std::move(configuration)), maxReaders_(maxReaders < 1 ? 1 : maxReaders) {
    // In WAL mode a reader starting its snapshot and the writer beginning or committing take short locks
    // on the shared index; the pool's own connections must wait those out instead of failing at random
    // with "database is locked".
    if (configuration_.open.busyTimeoutMs < minimumBusyTimeoutMs)
        configuration_.open.busyTimeoutMs = minimumBusyTimeoutMs;
    writer_ = std::make_unique<Connection>(file, configuration_.open);
    if (configuration_.prepareConnection) configuration_.prepareConnection(*writer_);
    writer_->enterWalMode();
}

DatabasePool::~DatabasePool() = default;

Connection* DatabasePool::acquireReader() {
    std::unique_lock lock(readersMutex_);
    while (true) {
        if (!idleReaders_.empty()) {
            Connection* connection = idleReaders_.back();
            idleReaders_.pop_back();
            return connection;
        }
        if (static_cast<int>(readers_.size()) < maxReaders_) {
            OpenOptions options = configuration_.open;
            options.create = false;
            auto connection = std::make_unique<Connection>(path_, options);
            if (configuration_.prepareConnection) configuration_.prepareConnection(*connection);
            readers_.push_back(std::move(connection));
            return readers_.back().get();
        }
        readerAvailable_.wait(lock);
    }
}

void DatabasePool::releaseReader(Connection* connection) {
    {
        std::lock_guard lock(readersMutex_);
        idleReaders_.push_back(connection);
    }
    readerAvailable_.notify_one();
}

DatabasePool::Lease::Lease(DatabasePool& owner) : pool(owner), connection(owner.acquireReader()) {}
DatabasePool::Lease::~Lease() {
    pool.releaseReader(connection);
}

} // namespace runyard::db
