// The metrics page: the families built from the servers' last snapshots.
// Names, units and help texts are listed in exporter/README.md.
#pragma once

#include <vector>

#include <prometheus/metric_family.h>

#include "exporter/snapshot.h"

namespace nimbrel::exporter {

std::vector<prometheus::MetricFamily> BuildFamilies(const std::vector<ServerSnapshot>& servers);

}  // namespace nimbrel::exporter
