// SPDX-License-Identifier: MIT
#pragma once

// Where the update reports how far it got: 0 to 100.
class ProgressOwner {
public:
    virtual ~ProgressOwner() = default;
    virtual void setProgressPosition(int position) = 0;
};
