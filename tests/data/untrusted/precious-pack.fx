<?xml version="1.0" encoding="UTF-8"?>
<Preset name="Precious" product_name="Rivetta" id="5" product_version="99" state="52 69 76 65 74 74 61 00 00 00">
  <asset/>
</Preset>
