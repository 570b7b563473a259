// SPDX-License-Identifier: MIT
#pragma once

// The program binds the real ports (UDP 55555, TCP 2000); so do tests and
// other benchmarks. Holds /tmp/tamsel-real-ports.lock, waiting for it while
// another holds it, for as long as the object lives.
class RealPortsLock {
public:
    RealPortsLock();
    ~RealPortsLock();
    RealPortsLock(const RealPortsLock &) = delete;
    RealPortsLock &operator=(const RealPortsLock &) = delete;

private:
    int fd;
};
