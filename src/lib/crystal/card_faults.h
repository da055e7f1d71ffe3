#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/cards/card_store.h"

namespace talvex {

/// The items of one card that could not be read, kept until it is known whether to report them.
class CardFaults {
 public:
  /// Notes the item that starts at `column`, and moves the reader past it. The two texts stand on
  /// either side of it in the message.
  void add(CardReader& reader, int column, std::string_view before, std::string_view after) {
    reader.moveTo(column);
    faults_.push_back({reader.token(kCardWidth).value, before, after});
  }

  /// The next real number; 0 when the card has ended.
  double number(CardReader& reader, std::string_view before, std::string_view after) {
    const int column = reader.column();
    const Item<double> item = reader.RDREAL();
    if (item.faulty()) add(reader, column, before, after);
    return item.value;
  }

  void report(const Card& card, Action action, Listing& listing) const {
    for (const Fault& fault : faults_) {
      ERRCH2(listing, fault.item, action, fault.before, fault.after, card.text);
    }
  }

 private:
  struct Fault {
    std::string item;
    std::string_view before;
    std::string_view after;
  };
  std::vector<Fault> faults_;
};

}  // namespace talvex
