#pragma once
// The parts of the books a user of a shared company can be let into. The command table states
// the area of each command, and the host's rights, its leases and its change notices are granted
// and sent by area.
#include <cstdint>
#include <string_view>

namespace velquorn {

// The numbers are stored and are the areas' bit positions in a user's read and write grants, so
// they never change. `none` is not an area: it marks what no grant covers (the company itself,
// this machine, security), and has no bit.
enum class Area : std::uint8_t {
  sales = 0,
  purchasing = 1,
  banking = 2,
  payroll = 3,
  books = 4,
  none = 5,
};

inline constexpr Area kAreas[] = {Area::sales, Area::purchasing, Area::banking, Area::payroll,
                                  Area::books};

// The area's name as texts show it ("You can look at payroll, …"); "none" for none, and an empty
// text for a value that is no Area.
constexpr std::string_view area_name(Area area) noexcept {
  switch (area) {
    case Area::sales: return "sales";
    case Area::purchasing: return "purchasing";
    case Area::banking: return "banking";
    case Area::payroll: return "payroll";
    case Area::books: return "books";
    case Area::none: return "none";
  }
  return {};
}

}  // namespace velquorn
