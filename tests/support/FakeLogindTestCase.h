// SPDX-License-Identifier: MIT
#pragma once

#include "support/FakeLogind.h"

#include <QObject>

// The fixture of a QtTest class that tests against the stand-in for logind.
// initTestCase makes the stand-in's private bus this process's system bus,
// before anything in the process has used the system bus (Qt keeps its first
// connection to it); cleanup takes logind off the bus again, so that every
// test function starts without logind and serves it when it wants it. A test
// class with more to do in either calls these first.
class FakeLogindTestCase : public QObject {
    Q_OBJECT

protected slots:
    void initTestCase();
    void cleanup();

protected:
    FakeLogind logind;
};
