/*
 * Checks a table of address, mask and optional router settings against the fault CheckIpSettings
 * should report for each. Every row becomes a test of its own, and the row's fault is also passed
 * to AddressFaultText, so the codes and their messages are checked together. A separate test
 * covers turning masks into prefix lengths, including masks that have none.
 */
#include "datagram/address_check.h"

#include <gtest/gtest.h>

namespace dg = nimbrel::datagram;

namespace {

struct Case {
    const char* name;
    dg::Ipv4Address ip, mask;
    std::optional<dg::Ipv4Address> router;
    dg::AddressFault fault;
};

const Case kCases[] = {
    {"usable", {192, 168, 0, 5}, {255, 255, 255, 0}, dg::Ipv4Address{192, 168, 0, 1}, dg::AddressFault::kNone},
    {"gap_in_mask", {192, 168, 0, 5}, {255, 0, 255, 0}, std::nullopt, dg::AddressFault::kMaskNotContiguous},
    {"low_bit_gap", {192, 168, 0, 5}, {255, 255, 255, 253}, std::nullopt, dg::AddressFault::kMaskNotContiguous},
    {"empty_mask", {192, 168, 0, 5}, {0, 0, 0, 0}, std::nullopt, dg::AddressFault::kMaskEmpty},
    {"network_address", {10, 1, 2, 0}, {255, 255, 255, 0}, std::nullopt, dg::AddressFault::kNetworkAddress},
    {"broadcast_address", {10, 1, 3, 255}, {255, 255, 254, 0}, std::nullopt, dg::AddressFault::kBroadcastAddress},
    {"host_in_wide_network", {10, 1, 2, 255}, {255, 255, 254, 0}, std::nullopt, dg::AddressFault::kNone},
    {"router_broadcast", {10, 0, 0, 5}, {255, 0, 0, 0}, dg::Ipv4Address{10, 255, 255, 255},
     dg::AddressFault::kRouterBroadcastAddress},
    {"router_network", {10, 0, 0, 5}, {255, 255, 0, 0}, dg::Ipv4Address{10, 0, 0, 0},
     dg::AddressFault::kRouterNetworkAddress},
    {"router_elsewhere_left_alone", {10, 0, 0, 5}, {255, 255, 255, 0}, dg::Ipv4Address{10, 0, 1, 0},
     dg::AddressFault::kNone},
    {"point_to_point_31", {10, 0, 0, 0}, {255, 255, 255, 254}, std::nullopt, dg::AddressFault::kNone},
    {"single_host_32", {10, 0, 0, 7}, {255, 255, 255, 255}, std::nullopt, dg::AddressFault::kNone},
};

class AddressCheck : public ::testing::TestWithParam<Case> {};

TEST_P(AddressCheck, FindsTheFault) {
    const Case& c = GetParam();
    EXPECT_EQ(dg::CheckIpSettings(c.ip, c.mask, c.router), c.fault);
    // Every fault has words naming the address at fault; usable settings have none.
    const std::string text = dg::AddressFaultText(c.fault, c.ip, c.mask, c.router);
    EXPECT_EQ(text.empty(), c.fault == dg::AddressFault::kNone) << text;
    // Only these two faults concern c.ip itself; mask and router faults need not mention it.
    if (c.fault == dg::AddressFault::kNetworkAddress || c.fault == dg::AddressFault::kBroadcastAddress) {
        EXPECT_NE(text.find(dg::IpAddressText(c.ip)), std::string::npos) << text;
    }
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Datagram, AddressCheck, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AddressCheck, PrefixLengthOfContiguousMasks) {
    EXPECT_EQ(dg::MaskPrefixLength({255, 255, 255, 0}), 24);
    EXPECT_EQ(dg::MaskPrefixLength({255, 255, 240, 0}), 20);
    EXPECT_EQ(dg::MaskPrefixLength({255, 255, 255, 255}), 32);
    EXPECT_EQ(dg::MaskPrefixLength({0, 0, 0, 0}), 0);
    // A mask with a gap has no length at all, which differs from the valid length 0 above.
    EXPECT_EQ(dg::MaskPrefixLength({0, 255, 255, 255}), std::nullopt);
}

}  // namespace
