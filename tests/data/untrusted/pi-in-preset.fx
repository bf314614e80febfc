<?xml version="1.0" encoding="UTF-8"?>
<Preset name="Stall" product_name="Rivetta" id="6" product_version="1" state="52 69 76 65 74 74 61 00 00 00">
  <?x?>c
</Preset>
