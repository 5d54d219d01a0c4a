#pragma once
// The client as the HTTP layer's limits and turns count it: an IPv4
// address as it is, an IPv6 address by its /64 (the network one subscriber
// is given, whose addresses one host can rotate through at will), an
// IPv4-mapped IPv6 address as the IPv4 address it carries.

#include <boost/asio/ip/address.hpp>

#include <string>

// "192.0.2.7", "2001:db8:1:2::/64".
std::string ClientGroup(const boost::asio::ip::address& address);
