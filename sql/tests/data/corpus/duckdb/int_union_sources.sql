from __ref('stg_shop_eu__customers')
select *, 'eu' as shop_region
union all by name
from __ref('stg_shop_us__customers')
select *, 'us' as shop_region
union all by name
select *, 'apac' as shop_region, null as vat_number
from __ref('stg_shop_apac__customers')
