// A list box for the list procedures without widgets: items and their
// selection, kept sorted when asked to.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "admin/core/global.h"

namespace nimbrel::testing {

// Positions run from 0 to Count() - 1 and are not checked, so callers must stay within them.
class VectorListBox : public admin::ListBox {
public:
    VectorListBox(std::string name, bool sorted) : name_(std::move(name)), sorted_(sorted) {}
    std::string Name() const override { return name_; }
    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Item(int i) const override { return items_[i].first; }
    bool Selected(int i) const override { return items_[i].second; }
    void Clear() override { items_.clear(); }
    void Add(const std::string& text) override {
        // Only the texts are compared; the true in the search pair has no effect. upper_bound puts
        // an equal text after those already there, so duplicates keep the order in which they were
        // added.
        auto at = sorted_ ? std::upper_bound(items_.begin(), items_.end(), std::make_pair(text, true),
                                             [](const auto& a, const auto& b) { return a.first < b.first; })
                          : items_.end();
        items_.insert(at, {text, false});
    }
    // Adds to the selection without clearing it, and marks each item with this text; an unknown
    // text changes nothing.
    void Select(const std::string& text) {
        for (auto& item : items_)
            if (item.first == text) item.second = true;
    }
    std::vector<std::string> Items() const {
        std::vector<std::string> out;
        for (const auto& item : items_) out.push_back(item.first);
        return out;
    }

private:
    std::string name_;
    bool sorted_;
    std::vector<std::pair<std::string, bool>> items_;
};

}  // namespace nimbrel::testing
