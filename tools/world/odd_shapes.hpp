#pragma once
// The shapes real directories carry that a drawn world meets too rarely to
// show: names no layout expects and a server with hundreds of mods.
#include "tools/world/world.hpp"

namespace morvane::world {

// How many mods the largest server lists.
inline constexpr std::size_t kMostMods = 500;

// Gives a few servers, spread evenly over the list, an odd name each (long
// unbroken words, right-to-left and mixed-direction text, Chinese, Japanese
// and Korean text, markup, emoji) and one of them `kMostMods` mods; grows
// the mod catalogue to that many when it is smaller. Draws nothing at
// random: the rest of the world stays as drawn.
void add_odd_shapes(World& world);

}  // namespace morvane::world
