# The giant spider: the spider at three times its size.
import os, sys
sys.path.insert(0, os.path.dirname(__file__))
import spider

spider.build(3.0)
