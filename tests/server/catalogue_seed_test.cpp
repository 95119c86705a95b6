// The catalogue seed: the built-in one is valid, and a broken one is named precisely.
#include <gtest/gtest.h>

#include <stdexcept>

#include "server/catalogue_seed.h"

namespace server {
namespace {

TEST(CatalogueSeed, TheBuiltInSeedHasAllSlotsInOrderMostOnOfferAFewNot) {
    const auto items = ParseCatalogueSeed(BuiltInCatalogueSeed());
    ASSERT_EQ(items.size(), 35u);
    int onOffer = 0;
    for (std::size_t slot = 0; slot < items.size(); ++slot) {
        EXPECT_EQ(items[slot].slot, static_cast<int>(slot));
        EXPECT_GT(items[slot].price, 0);
        // The status is 1 for an item on offer and 0 otherwise, so the sum counts the items on
        // offer.
        onOffer += items[slot].status;
    }
    // Integer division makes 35 / 2 equal 17, so between 18 and 34 items must be on offer.
    EXPECT_GT(onOffer, 35 / 2);
    EXPECT_LT(onOffer, 35);
}

// Builds a seed of 35 items, slots 0 to 34, with the one at position 3 replaced by the given JSON
// text. The text goes in as it is, so it may have wrong types or lack a field.
std::string SeedWith(const std::string& replacedItem) {
    std::string items;
    for (int slot = 0; slot < 35; ++slot) {
        if (!items.empty()) items += ",";
        items += slot == 3 ? replacedItem
                           : R"({"slot": )" + std::to_string(slot) + R"(, "price": 10, "status": 1})";
    }
    return R"({"items": [)" + items + "]}";
}

TEST(CatalogueSeed, ABrokenSeedIsRefusedNamingTheProblem) {
    // Price 0 and status 0 are the lowest accepted values. This also shows that the other 34 items
    // are valid, so a refusal below comes from the replaced one.
    EXPECT_EQ(ParseCatalogueSeed(SeedWith(R"({"slot": 3, "price": 0, "status": 0})")).size(), 35u);
    struct Case {
        std::string text;
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {"not json", "not valid JSON"},
        {R"({"items": []})", "expected 35 items"},
        {SeedWith(R"({"slot": 2, "price": 10, "status": 1})"), "slot 2 appears twice"},
        {SeedWith(R"({"slot": 35, "price": 10, "status": 1})"), "outside 0..34"},
        {SeedWith(R"({"slot": 3, "price": -1, "status": 1})"), "negative price"},
        {SeedWith(R"({"slot": 3, "price": 10, "status": 2})"), "status other than 0 or 1"},
        {SeedWith(R"({"slot": 3, "price": "10", "status": 1})"), "whole number \"price\""},
        {SeedWith(R"({"slot": 3, "status": 1})"), "whole number \"price\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mentions);
        try {
            ParseCatalogueSeed(c.text);
            // This records the failure without leaving the loop, so the remaining cases still run.
            // An exception of another type is not caught here and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace server
