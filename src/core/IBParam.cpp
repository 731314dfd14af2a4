/*
 * Each setter replaces the stored variant; FillInput reads that variant at each execution, and
 * Clear stores a null that is sent with a -1 indicator.
 */
#include "IBParam.h"

void TIBParam::SetAsString(const QString& AValue) { FValue = Variant(AValue); }
void TIBParam::SetAsInteger(int AValue) { FValue = Variant(AValue); }
void TIBParam::SetAsDate(TDateTime AValue) { FValue = Variant::FromDate(AValue); }
void TIBParam::SetAsDouble(double AValue) { FValue = Variant(AValue); }
void TIBParam::SetAsCurrency(Currency AValue) { FValue = Variant(AValue); }
void TIBParam::SetAsVariant(const Variant& AValue) { FValue = AValue; }
void TIBParam::Clear() { FValue = Variant::Null(); }
