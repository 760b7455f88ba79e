// SPDX-License-Identifier: MIT
// The check of the level files when a stage begins.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input.h"
#include "stage/integrity.h"
#include "stage/play_records.h"
#include "stage/play_state.h"
#include "stage/stage_data.h"
#include "stage/stage_loader.h"
#include "support/test_support.h"

namespace {

// Loads stage 1 from edited copies of its two level files and checks which edits the loader
// accepts. Each case starts from the shipped numbers, lets its change function edit both lists,
// and writes them back one per line before load_stage runs. Indexes 0 and 1 of a list are the
// extents; the cells follow from index 2.
std::vector<std::int32_t> shipped_numbers(const char* part) {
    const std::string text =
        read_file(std::string(TUVAK_SOURCE_DIR) + "/content/data/level1" + part + ".dat");
    std::vector<std::int32_t> numbers;
    std::string field;
    // The added line end closes the last field. Empty fields are skipped, so \r\n gives no extra
    // number.
    for (char c : text + "\n") {
        if (c == ',' || c == '\n' || c == '\r') {
            if (!field.empty()) numbers.push_back(std::stoi(field));
            field.clear();
        } else {
            field += c;
        }
    }
    return numbers;
}

std::string text_of(const std::vector<std::int32_t>& numbers) {
    std::string text;
    for (std::int32_t n : numbers) text += std::to_string(n) + "\n";
    return text;
}

// Index of the first cell (after the two extent fields) holding value, from a start.
std::size_t find_cell(const std::vector<std::int32_t>& numbers, std::int32_t value, std::size_t from = 2) {
    // Callers index with the result directly, so value must occur at or after from.
    const auto it = std::find(numbers.begin() + static_cast<std::ptrdiff_t>(from), numbers.end(), value);
    EXPECT_NE(it, numbers.end());
    return static_cast<std::size_t>(it - numbers.begin());
}

using Numbers = std::vector<std::int32_t>;

struct CheckCase {
    const char* name;
    std::function<void(Numbers& map, Numbers& pick)> change;
    bool passes;
    bool drop_map = false;
    bool drop_pick = false;
};

// The map is judged by the sum of its cells, the pick file by its count of ones. A 0 turned into a
// 2 in the pick file leaves that count alone and passes; a 0 turned into a 1 in the map adds 1 to
// the sum and fails.
const CheckCase check_cases[] = {
    {"shipped", [](Numbers&, Numbers&) {}, true},
    {"food_moved",
     [](Numbers&, Numbers& pick) {
         const std::size_t food = find_cell(pick, 1);
         std::swap(pick[food], pick[find_cell(pick, 0)]);
     },
     true},
    {"food_added", [](Numbers&, Numbers& pick) { pick[find_cell(pick, 0)] = 1; }, false},
    {"food_removed", [](Numbers&, Numbers& pick) { pick[find_cell(pick, 1)] = 0; }, false},
    {"cell_of_two_in_pick_file", [](Numbers&, Numbers& pick) { pick[find_cell(pick, 0)] = 2; }, true},
    {"map_cells_swapped",
     [](Numbers& map, Numbers&) {
         const std::size_t gap = find_cell(map, 0);
         // Two equal cells would swap into the shipped map again, and the case would show nothing.
         EXPECT_NE(map[gap + 1], 0);
         std::swap(map[gap], map[gap + 1]);
     },
     true},
    {"map_cell_changed", [](Numbers& map, Numbers&) { map[find_cell(map, 0)] = 1; }, false},
    {"map_changes_that_balance",
     [](Numbers& map, Numbers&) {
         const std::size_t gap = find_cell(map, 0);
         // Both cells are found before either write, or this search could return the cell just set
         // to 2.
         const std::size_t two = find_cell(map, 2);
         map[gap] = 2;
         map[two] = 0;
     },
     true},
    {"map_missing", [](Numbers&, Numbers&) {}, false, true, false},
    {"pick_missing", [](Numbers&, Numbers&) {}, false, false, true},
};

class LevelCheck : public PlatformTest, public ::testing::WithParamInterface<CheckCase> {
protected:
    ScopedWorkDir dir_{WithGameData::art};
};

TEST_P(LevelCheck, PassesOnlyFilesWithTheShippedSumAndFoodCount) {
    const CheckCase& c = GetParam();
    Numbers map = shipped_numbers("map");
    Numbers pick = shipped_numbers("pick");
    c.change(map, pick);
    if (!c.drop_map) write_file("data/level1map.dat", text_of(map));
    // Passing cases also need the loader to find the file under this upper-case name.
    if (!c.drop_pick) write_file("data/LEVEL1PICK.DAT", text_of(pick));
    stage_tables = {};
    play = {};
    const Result<void> loaded = load_stage(load_full);
    EXPECT_EQ(loaded.ok(), c.passes) << loaded.error();
    if (!c.passes) {
        EXPECT_NE(loaded.error().find("stage 1"), std::string::npos) << loaded.error();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LevelCheck, ::testing::ValuesIn(check_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
