// Page bridge of the whiteboard panel (speech protocol and update glue), injected at document
// start of the top frame. Product domain written in by the build: @ORVEL_PRODUCT_DOMAIN@
