#include "imaging/DiOverlayPlaneTable.h"

#include <new>

#include "imaging/DiOverlayBitPlane.h"

DiOverlayPlaneTable::DiOverlayPlaneTable(Uint32 aCapacity)
    : count(0), capacity(aCapacity < 1 ? 1 : (aCapacity > MaxPlanes ? MaxPlanes : aCapacity)),
      planes(new (std::nothrow) DiOverlayBitPlane*[capacity]()), sharedData(nullptr)
{
    if (planes == nullptr)
        capacity = 0;
}

DiOverlayPlaneTable::~DiOverlayPlaneTable()
{
    // Every filled slot, not only 0 .. count - 1: a copied table keeps its
    // planes at their own indices.
    for (Uint32 i = 0; i < capacity; ++i)
        delete planes[i];
    delete[] planes;
    delete[] sharedData;
}
