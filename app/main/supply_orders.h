// Supply orders and inventory items: the one "Open" order of the club year
// that items join when stock runs low or by hand, its totals and line
// numbers, and the deletion of items and orders with the follow-up on the
// items' "on order" marks.  The deletions run in whole-database
// transactions; every question is asked before one starts.
#pragma once

#include <cstdint>
#include <string>

#include "app/main/kept_query.h"
#include "app/main/main_window_state.h"
#include "platform/runtime/currency.h"

namespace ks {

class TSupplyOrders : public virtual TMainWindowState {
 public:
  // Adds the item, or raises its quantity, on the open order of the
  // current club year (made when missing); the Order_ID, 0 when nothing
  // was done.  Reached from a stock update inside another routine's
  // transaction, it asks nothing and leaves a line already on the order as
  // it is.
  int32_t AddItemToAnOrder(const std::string& anItem_Number, const std::string& aSender, bool aMultipack_Param);
  // The inventory window's add-to-order command: offers the multipack,
  // adds the item and marks the inventory row as on order.
  void AddInventoryItemToAnOrder(const std::string& anItem_Number);
  // Total, SubTotal (Total less Shipping_Cost) and Line_Items.
  void UpdateOrderTotals(int32_t anOrder_ID);
  Currency GetOrderTotal(int32_t anOrder_ID);
  int32_t GetLineItemQtyOrdered(int32_t anOrder_ID, const std::string& anItem_Number);
  void DeleteInventory(int32_t aRecord_ID, bool confirm);
  void DeleteOrder(int32_t aRecord_ID, bool confirm);

 private:
  void PerformInventoryDeletion(int32_t aRecord_ID);
  void PerformOrderDeletion(int32_t aRecord_ID);
  void UpdateInventoryForDeletedOrder(int32_t anOrder_ID);
  static bool UpdateInventoryLastOrderInfoForDeletedOrder(const std::string& anItem_Number, int32_t anOrder_ID);
  // The new "Open" order of the current club year from Order_Default and
  // the church's address.
  static int32_t CreateOpenOrder();
  // Lines 1, 2, 3 ... in key order.
  static void RenumberLines(int32_t anOrder_ID);

  // Kept: a stock update the user waits on may add to the order.
  TKeptQuery FOrderTotal{"select Sum(Extension) as Total from Item where Order_ID = :vOrder_ID"};
  TKeptQuery FLineItemQtyOrdered{
      "select Qty_Ordered from Item where (Order_ID = :vOrder_ID) "
      "and (Item_Number = :vItem_Number) "};
  TKeptQuery FItemOnOrder{
      "select Count(Item_ID) as aCount from Item "
      "where (Order_ID = :vOrder_ID) and (Item_Number = :vItem_Number) "};
  TKeptQuery FLineItems{"select Count(Item_ID) from Item where Order_ID = :vOrder_ID"};
};

}  // namespace ks
