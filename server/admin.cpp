/*
 * Carries out one administrator command against the storage and picture folder and prints the
 * outcome. Run passes the command variant to std::visit, which picks the Runner overload for the
 * alternative it holds, and that overload's return value becomes the exit status. Results go to
 * `out` as plain lines or tab-separated tables, refusals and warnings to `err`. The helpers above
 * Runner turn times, percentages and client text into printable cells.
 */
#include "server/admin.h"

#include <cstdio>
#include <ctime>

#include "server/media_store.h"

namespace server::admin {

namespace {

// Works in UTC, so the output does not depend on the machine's time zone: 0 gives
// 1970-01-01T00:00:00Z. A tm counts years from 1900 and months from 0, hence the two additions.
std::string UtcTime(std::int64_t unixSeconds) {
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// %g drops trailing zeros and keeps six significant digits: 15.0 prints as 15, 12.34567 as
// 12.3457.
std::string Percent(double percent) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", percent);
    return text;
}

// Text that clients sent (coupon codes in purchases) is shown with control characters
// escaped, so it cannot break the table or send escape sequences to the terminal.
std::string Printable(std::string_view text) {
    std::string shown;
    // The unsigned type matters: as negative signed values, UTF-8 bytes from 0x80 up would pass
    // the < 0x20 test and be escaped.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

// Codes shorter than this can be found by trying them all, even at the rate limit.
constexpr std::size_t kShortCouponCharacters = 8;

// Characters of UTF-8 text (bytes that do not continue a character).
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    // Continuation bytes look like 10xxxxxx, so the mask leaves 0x80 for them; a character stored
    // as C3 A9 counts once.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

// Visitor with an overload for each Command alternative; std::visit does not compile when one is
// missing, so a new command needs its overload here.
struct Runner {
    Storage& storage;
    MediaStore& media;
    std::ostream& out;
    std::ostream& err;

    int operator()(const CouponAdd& c) const {
        storage.PutCoupon(c.code, c.percent);
        out << "coupon \"" << Printable(c.code) << "\" active at " << Percent(c.percent) << " %\n";
        // Only a warning: the coupon is already stored and the status stays 0.
        if (CharacterCount(c.code) < kShortCouponCharacters) {
            err << "coupon add: warning: \"" << Printable(c.code) << "\" has fewer than " << kShortCouponCharacters
                << " characters, few enough to be found by guessing; prefer a longer code\n";
        }
        return 0;
    }

    int operator()(const CouponDisable& c) const {
        if (!storage.DisableCoupon(c.code)) {
            err << "coupon disable: there is no coupon \"" << Printable(c.code)
                << "\" (see: tullo-server coupon list)\n";
            return 1;
        }
        out << "coupon \"" << Printable(c.code) << "\" disabled\n";
        return 0;
    }

    int operator()(const CouponList&) const {
        for (const Coupon& c : storage.Coupons()) {
            out << Printable(c.code) << '\t' << Percent(c.percent) << '\t'
                << (c.active ? "active" : "disabled") << '\n';
        }
        return 0;
    }

    int operator()(const ItemSet& c) const {
        if (!storage.UpdateItem(c.slot, c.price, c.status)) {
            err << "item set: slot " << c.slot << " is not in the catalogue\n";
            return 1;
        }
        // Read back from the storage, because the command may carry only one of price and status
        // while the line shows both.
        for (const CatalogueItem& item : storage.Catalogue()) {
            if (item.slot == c.slot)
                out << "slot " << item.slot << ": price " << item.price << ", status " << item.status << '\n';
        }
        return 0;
    }

    int operator()(const ItemList&) const {
        out << "slot\tprice\tstatus\n";
        for (const CatalogueItem& item : storage.Catalogue()) {
            out << item.slot << '\t' << item.price << '\t' << item.status << '\n';
        }
        return 0;
    }

    int operator()(const PostList&) const {
        out << "id\towner\tlikes\tposted\tpicture\n";
        for (const WallPostRecord& post : storage.PostRecords()) {
            out << post.id << '\t' << post.owner << '\t' << post.likeCount << '\t' << UtcTime(post.createdAt)
                << '\t' << post.picture << '\n';
        }
        return 0;
    }

    int operator()(const PostRemove& c) const {
        // The row goes first, so a failure between the two steps leaves a file without a post, not
        // a post without its picture. The returned name is the only link to the file.
        const auto picture = storage.RemovePost(c.id);
        if (!picture) {
            err << "post remove: there is no post " << c.id << " (see: tullo-server post list)\n";
            return 1;
        }
        if (!media.Remove(*picture)) {
            out << "post " << c.id << " removed; its picture " << *picture << " was already gone\n";
            return 0;
        }
        out << "post " << c.id << " removed with its picture and likes\n";
        return 0;
    }

    int operator()(const PurchaseList&) const {
        // Listed price, offer and coupon as checked when the report came (a dash: recorded
        // before reports were checked).
        out << "id\tuser\tslot\tbought\tprice\toffered\tchecked\tcoupon\n";
        for (const Purchase& p : storage.Purchases()) {
            // Unchecked purchases get dashes, since the numbers in p.check would otherwise pass
            // for results of a check.
            const bool checked = p.check.coupon != CouponCheck::Unchecked;
            std::string coupon(CouponCheckName(p.check.coupon));
            if (p.check.coupon == CouponCheck::Valid) coupon += " " + Percent(p.check.couponPercent) + "%";
            if (p.check.couponCut) coupon += " (cut)";
            out << p.id << '\t' << p.user << '\t' << p.slot << '\t' << UtcTime(p.createdAt) << '\t'
                << (checked ? std::to_string(p.check.listedPrice) : "-") << '\t'
                << (checked ? (p.check.onOffer ? "yes" : "no") : "-") << '\t' << coupon << '\t'
                << Printable(p.couponCode) << '\n';
        }
        return 0;
    }
};

}  // namespace

int Run(const Command& command, Storage& storage, MediaStore& media, std::ostream& out, std::ostream& err) {
    // Exceptions from the storage are not caught here; they reach the caller.
    return std::visit(Runner{storage, media, out, err}, command);
}

}  // namespace server::admin
