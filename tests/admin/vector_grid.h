// A trustee grid without widgets: rows of a volume text and three marks.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "admin/core/trustee.h"

namespace nimbrel::testing {

class VectorGrid : public admin::TrusteeGrid {
public:
    int Rows() const override { return static_cast<int>(rows_.size()); }
    void SetRows(int rows) override { rows_.resize(static_cast<std::size_t>(rows)); }
    std::string VolumeText(int row) const override { return rows_[row].volume; }
    void SetVolumeText(int row, const std::string& text) override { rows_[row].volume = text; }
    admin::Mark CellMark(int row, int column) const override { return rows_[row].marks[column - 1]; }
    void SetCellMark(int row, int column, admin::Mark mark) override { rows_[row].marks[column - 1] = mark; }
    // One letter per column: '.' no option, 'o' offered, 'X' chosen; e.g. "SYS\ oXo".
    std::string RowText(int row) const {
        std::string text = rows_[row].volume + " ";
        for (admin::Mark m : rows_[row].marks)
            text += m == admin::Mark::None ? '.' : m == admin::Mark::Offered ? 'o' : 'X';
        return text;
    }
    std::vector<std::string> Text() const {
        std::vector<std::string> out;
        for (int r = 1; r < Rows(); ++r) out.push_back(RowText(r));
        return out;
    }

private:
    struct Row {
        std::string volume;
        std::array<admin::Mark, 3> marks{};
    };
    std::vector<Row> rows_{1};
};

}  // namespace nimbrel::testing
