/*
 * Turns an address into a text key that is equal for addresses counted as one client.
 */
#include "server/http/ClientGroup.h"

namespace {

const int KEPT_BYTES_OF_IPV6 = 8;  // the /64

}  // namespace

std::string ClientGroup(const boost::asio::ip::address& address) {
    if (address.is_v4()) return address.to_string();
    boost::asio::ip::address_v6 v6 = address.to_v6();
    // Must come before the masking: mapped addresses all start with eight zero bytes, so they
    // would share one /64.
    if (v6.is_v4_mapped()) return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    boost::asio::ip::address_v6::bytes_type bytes = v6.to_bytes();
    for (size_t i = KEPT_BYTES_OF_IPV6; i < bytes.size(); i++) bytes[i] = 0;
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}
