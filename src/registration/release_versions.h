/*
 * Defines the version constants as compile-time values, first the ones with a role and then the
 * individual releases in ascending order, and lists them again by name in a table. Several roles
 * share a value: a constant may be an alias of another, so equal values do not mean equal names.
 * The table is written by hand and the compiler does not check it against the constants, so a new
 * constant needs its own row there.
 */
#pragma once

#include "runtime/values/version.h"

#include <array>
#include <string_view>

// The plug-in's release history. Saved parameter sets are compared against these releases, and
// the plug-in's own version is printed in notices, uploads and kernel-object names.
namespace me {

// A new release changes this value and needs a release constant of its own at the end of the list,
// as 26.3.0 has in kVersion26_3_0. The same number is also written out as text in kBuildIdentifier
// in build_info.h, which does not follow this constant by itself.
inline constexpr Version kPluginVersion{26, 3, 0};
inline constexpr Version kZeroVersion{0, 0, 0};
// Higher in each part than the releases listed below, the highest of which is 26.3.0, so it can
// serve as an upper bound for them.
inline constexpr Version kMaxVersion{99, 99, 99};
// The same value as 0.0.0, so code that holds only the value cannot tell "no version" from
// kZeroVersion or kLayoutVersion.
inline constexpr Version kNoVersion = kZeroVersion;
inline constexpr Version kLayoutVersion = kZeroVersion;
// An alias, so it moves together with kPluginVersion and needs no edit at a release.
inline constexpr Version kCurrentVersion = kPluginVersion;

// Saved data is compared against these values, so an existing constant has to keep its number:
// changing one would move the boundary for parameter sets that are already stored. The digits in
// the name repeat the value, major, minor and patch in turn.
inline constexpr Version kVersion3_0_3{3, 0, 3};
inline constexpr Version kVersion3_6_3{3, 6, 3};
inline constexpr Version kVersion3_7_0{3, 7, 0};
inline constexpr Version kVersion4_0_0{4, 0, 0};
inline constexpr Version kVersion4_1_0{4, 1, 0};
inline constexpr Version kVersion4_1_5{4, 1, 5};
inline constexpr Version kVersion4_2_0{4, 2, 0};
inline constexpr Version kVersion4_3_0{4, 3, 0};
inline constexpr Version kVersion4_4_0{4, 4, 0};
inline constexpr Version kVersion4_4_1{4, 4, 1};
inline constexpr Version kVersion4_4_2{4, 4, 2};
inline constexpr Version kVersion4_5_0{4, 5, 0};
inline constexpr Version kVersion4_5_1{4, 5, 1};
// The list has gaps: there is no constant for 4.5.2 or 4.5.6, for example, so the neighbours of a
// constant here are not always the next numbers.
inline constexpr Version kVersion4_5_3{4, 5, 3};
inline constexpr Version kVersion4_5_4{4, 5, 4};
inline constexpr Version kVersion4_5_5{4, 5, 5};
inline constexpr Version kVersion4_5_7{4, 5, 7};
inline constexpr Version kVersion4_6_0{4, 6, 0};
inline constexpr Version kVersion4_6_1{4, 6, 1};
inline constexpr Version kVersion4_6_2{4, 6, 2};
inline constexpr Version kVersion4_6_5{4, 6, 5};
inline constexpr Version kVersion4_6_6{4, 6, 6};
inline constexpr Version kVersion4_7_0{4, 7, 0};
inline constexpr Version kVersion4_8_0{4, 8, 0};
inline constexpr Version kVersion4_8_4{4, 8, 4};
inline constexpr Version kVersion4_9_0{4, 9, 0};
inline constexpr Version kVersion5_0_0{5, 0, 0};
inline constexpr Version kVersion5_1_2{5, 1, 2};
inline constexpr Version kVersion5_2_0{5, 2, 0};
inline constexpr Version kVersion5_2_5{5, 2, 5};
inline constexpr Version kVersion5_2_6{5, 2, 6};
inline constexpr Version kVersion5_3_0{5, 3, 0};
// The major number jumps from 5 to 25 here, with no constant in between.
inline constexpr Version kVersion25_0_0{25, 0, 0};
inline constexpr Version kVersion25_0_4{25, 0, 4};
inline constexpr Version kVersion25_0_6{25, 0, 6};
inline constexpr Version kVersion25_0_7{25, 0, 7};
inline constexpr Version kVersion25_0_9{25, 0, 9};
// The parts are numbers, not decimal digits: 25.0.10 comes after 25.0.9, although a plain text
// comparison of the two would put it first.
inline constexpr Version kVersion25_0_10{25, 0, 10};
inline constexpr Version kVersion25_1_0{25, 1, 0};
inline constexpr Version kVersion25_1_1{25, 1, 1};
inline constexpr Version kVersion25_2_0{25, 2, 0};
inline constexpr Version kVersion25_2_5{25, 2, 5};
inline constexpr Version kVersion25_3_0{25, 3, 0};
inline constexpr Version kVersion25_5_0{25, 5, 0};
inline constexpr Version kVersion25_6_0{25, 6, 0};
inline constexpr Version kVersion26_0_0{26, 0, 0};
inline constexpr Version kVersion26_2_0{26, 2, 0};
inline constexpr Version kVersion26_3_0{26, 3, 0};

// One row of the table, a constant's name beside its value. The name is only a view, which is fine
// for the string literals used below because they last as long as the program; a row built from a
// temporary string would dangle. Searching the table by value is ambiguous: 26.3.0 appears as
// kPluginVersion, kCurrentVersion and kVersion26_3_0, and a search from the front meets
// kPluginVersion first.
struct NamedVersion {
    std::string_view name;
    Version value;
};

// Every constant above, in order of definition.
inline constexpr std::array kReleaseVersionTable{
    NamedVersion{"kPluginVersion", kPluginVersion},
    NamedVersion{"kZeroVersion", kZeroVersion},
    NamedVersion{"kMaxVersion", kMaxVersion},
    NamedVersion{"kNoVersion", kNoVersion},
    NamedVersion{"kLayoutVersion", kLayoutVersion},
    NamedVersion{"kCurrentVersion", kCurrentVersion},
    NamedVersion{"kVersion3_0_3", kVersion3_0_3},
    NamedVersion{"kVersion3_6_3", kVersion3_6_3},
    NamedVersion{"kVersion3_7_0", kVersion3_7_0},
    NamedVersion{"kVersion4_0_0", kVersion4_0_0},
    NamedVersion{"kVersion4_1_0", kVersion4_1_0},
    NamedVersion{"kVersion4_1_5", kVersion4_1_5},
    NamedVersion{"kVersion4_2_0", kVersion4_2_0},
    NamedVersion{"kVersion4_3_0", kVersion4_3_0},
    NamedVersion{"kVersion4_4_0", kVersion4_4_0},
    NamedVersion{"kVersion4_4_1", kVersion4_4_1},
    NamedVersion{"kVersion4_4_2", kVersion4_4_2},
    NamedVersion{"kVersion4_5_0", kVersion4_5_0},
    NamedVersion{"kVersion4_5_1", kVersion4_5_1},
    NamedVersion{"kVersion4_5_3", kVersion4_5_3},
    NamedVersion{"kVersion4_5_4", kVersion4_5_4},
    NamedVersion{"kVersion4_5_5", kVersion4_5_5},
    NamedVersion{"kVersion4_5_7", kVersion4_5_7},
    NamedVersion{"kVersion4_6_0", kVersion4_6_0},
    NamedVersion{"kVersion4_6_1", kVersion4_6_1},
    NamedVersion{"kVersion4_6_2", kVersion4_6_2},
    NamedVersion{"kVersion4_6_5", kVersion4_6_5},
    NamedVersion{"kVersion4_6_6", kVersion4_6_6},
    NamedVersion{"kVersion4_7_0", kVersion4_7_0},
    NamedVersion{"kVersion4_8_0", kVersion4_8_0},
    NamedVersion{"kVersion4_8_4", kVersion4_8_4},
    NamedVersion{"kVersion4_9_0", kVersion4_9_0},
    NamedVersion{"kVersion5_0_0", kVersion5_0_0},
    NamedVersion{"kVersion5_1_2", kVersion5_1_2},
    NamedVersion{"kVersion5_2_0", kVersion5_2_0},
    NamedVersion{"kVersion5_2_5", kVersion5_2_5},
    NamedVersion{"kVersion5_2_6", kVersion5_2_6},
    NamedVersion{"kVersion5_3_0", kVersion5_3_0},
    NamedVersion{"kVersion25_0_0", kVersion25_0_0},
    NamedVersion{"kVersion25_0_4", kVersion25_0_4},
    NamedVersion{"kVersion25_0_6", kVersion25_0_6},
    NamedVersion{"kVersion25_0_7", kVersion25_0_7},
    NamedVersion{"kVersion25_0_9", kVersion25_0_9},
    NamedVersion{"kVersion25_0_10", kVersion25_0_10},
    NamedVersion{"kVersion25_1_0", kVersion25_1_0},
    NamedVersion{"kVersion25_1_1", kVersion25_1_1},
    NamedVersion{"kVersion25_2_0", kVersion25_2_0},
    NamedVersion{"kVersion25_2_5", kVersion25_2_5},
    NamedVersion{"kVersion25_3_0", kVersion25_3_0},
    NamedVersion{"kVersion25_5_0", kVersion25_5_0},
    NamedVersion{"kVersion25_6_0", kVersion25_6_0},
    NamedVersion{"kVersion26_0_0", kVersion26_0_0},
    NamedVersion{"kVersion26_2_0", kVersion26_2_0},
    NamedVersion{"kVersion26_3_0", kVersion26_3_0},
};

} // namespace me
