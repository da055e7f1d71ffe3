#include "lib/numerics/sorting.h"

#include <numeric>

namespace talvex {
namespace {

/// Fills the hole at `top` of a heap of indices with `item`: the hole first sinks to a leaf along
/// the larger children, then rises to where the item belongs. This fixes the order of equal keys,
/// and so of reflections with the same spacing, whatever the compiler's library.
void sift(std::span<int> heap, std::span<const Real> keys, int top, int item) {
  const int size = countOf(heap);
  int hole = top;
  for (int child = 2 * hole + 1; child < size; child = 2 * hole + 1) {
    if (child + 1 < size && keys[heap[child + 1]] > keys[heap[child]]) ++child;
    heap[hole] = heap[child];
    hole = child;
  }
  while (hole > top) {
    const int parent = (hole - 1) / 2;
    if (!(keys[heap[parent]] < keys[item])) break;
    heap[hole] = heap[parent];
    hole = parent;
  }
  heap[hole] = item;
}

}  // namespace

std::vector<int> SORTX(std::span<const Real> keys) {
  std::vector<int> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  for (int top = countOf(order) / 2 - 1; top >= 0; --top) sift(order, keys, top, order[top]);
  for (int last = countOf(order) - 1; last > 0; --last) {
    const int item = order[last];
    order[last] = order[0];
    sift(std::span(order).first(last), keys, 0, item);
  }
  return order;
}

}  // namespace talvex
