#ifndef DATAMODEL_DCMEXACTCAST_H
#define DATAMODEL_DCMEXACTCAST_H

#include <typeinfo>

// The object as class T (or a class derived from it), or null: what
// dynamic_cast answers, with the exact class tried first.  A data set's
// tree mostly holds objects of exactly the class a walk asks for (items in
// sequences, sequences among elements), and the search through the class
// hierarchy costs about as much as reading a short element.
template <class T, class From>
T* dcmExactCast(From* object)
{
    if (object == nullptr)
        return nullptr;
    if (typeid(*object) == typeid(T))
        return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}

#endif
