-- One row per region and year from the yearly sales extracts, which are named by
-- the year they hold.
select region, 2024 as sales_year, sum(net_amount) as net_amount
from `analytics-prod`.finance.sales_2024_extract as s
join analytics-prod.finance.2024_targets as tgt using (region)
group by region
union all
select region, 2023 as sales_year, sum(net_amount) as net_amount
from analytics-prod.finance.2023
group by region
