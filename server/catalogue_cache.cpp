/*
 * Body() works in three steps: under the lock it decides whether the answer in hand will do,
 * without the lock it reads and perhaps encodes, and under the lock again it stores the outcome.
 * Callers share ownership of a constant string, so replacing body_ leaves answers already handed
 * out intact.
 */
#include "server/catalogue_cache.h"

#include <utility>

namespace server {

CatalogueCache::CatalogueCache(Storage& storage, std::chrono::milliseconds checkInterval, Encode encode,
                               Clock clock)
    : storage_(storage), checkInterval_(checkInterval), encode_(std::move(encode)), clock_(std::move(clock)) {}

std::shared_ptr<const std::string> CatalogueCache::Body() {
    const auto now = clock_();
    std::shared_ptr<const std::string> current;
    std::int64_t currentVersion = 0;
    {
        std::lock_guard lock(mutex_);
        if (body_ && (now < checkDue_ || checking_)) return body_;
        checking_ = true;
        current = body_;
        currentVersion = version_;
    }
    try {
        // The version first: a change between the two reads is then seen on the next check.
        const std::int64_t version = storage_.CatalogueVersion();
        if (!current || version != currentVersion)
            current = std::make_shared<const std::string>(encode_(storage_.Catalogue()));
        std::lock_guard lock(mutex_);
        body_ = current;
        version_ = version;
        checkDue_ = now + checkInterval_;
        checking_ = false;
        return current;
    } catch (...) {
        std::lock_guard lock(mutex_);
        // Without this reset, a failed read would leave a held body being served with no further
        // check.
        checking_ = false;
        throw;
    }
}

}  // namespace server
