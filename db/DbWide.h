// A wide catalogue for measuring: N business objects of the same shape,
// linked in a ring, each with fields of every stored type, formulas, a
// summing field, a default view, card and detail set.
#pragma once

#include <QByteArray>

// The largest wide catalogue velmora-initdb makes.
constexpr int kWideObjectsMax = 5000;

// The description (the format of db/README.md) of ACount objects WIDE0001 ..
// WIDEnnnn. Object i refers to object i-1 (the first to the last) through a
// detail link, so every object has one parent and one child link. Its fields:
// key, name (main), number, quantity, price, rate, date, flag, the parent
// reference, a label copied from the parent's name and an amount
// (price × quantity + number) by formulas, and a total summing the child
// object's amounts. Views and cards are left to completion; every object gets
// a detail set of its child link. ACount from 2 to kWideObjectsMax.
QByteArray WideCatalogueJson(int ACount);
