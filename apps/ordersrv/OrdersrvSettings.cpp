/*
 * Defines the one shared settings object, which starts with the header's defaults.
 */
#include "apps/ordersrv/OrdersrvSettings.h"

OrdersrvSettings ordersrvSettings;
